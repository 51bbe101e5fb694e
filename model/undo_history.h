#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/banks.h"
#include "model/signal.h"

// Undo and redo of what a musician edits in a window. A window keeps one recorder; every
// handler of a musician's action opens an action on it, and the changes made until the
// outermost action closes are one step of the history, whatever number of controls they
// went through (a generator sets forty-eight controls and is still one step).
namespace tamborel {

// What a step keeps by default: the whole value before and after the action.
template <class V>
struct WholeStep {
    V before;
    V after;
    static WholeStep between(V b, V a) { return WholeStep{std::move(b), std::move(a)}; }
    // The value to restore, from the value the window holds now (read through `current`
    // when the step needs it).
    template <class Current>
    V undone(const Current&) const {
        return before;
    }
    template <class Current>
    V redone(const Current&) const {
        return after;
    }
};

// A step over a value made of lists of rows (the desk's song): of each list only the rows
// from the first to the last that differ, before and after, so that typing into one row
// of a long song keeps that row and not the song. It is applied to the value the window
// holds, which is the value the step left (every change to it is a step of the history).
template <class T, size_t N>
class RowsStep {
  public:
    using Value = std::array<std::vector<T>, N>;
    static RowsStep between(const Value& before, const Value& after) {
        RowsStep s;
        for (size_t i = 0; i < N; ++i) {
            const std::vector<T>& b = before[i];
            const std::vector<T>& a = after[i];
            size_t head = 0;
            while (head < b.size() && head < a.size() && b[head] == a[head])
                ++head;
            size_t tail = 0;
            while (tail < b.size() - head && tail < a.size() - head &&
                   b[b.size() - 1 - tail] == a[a.size() - 1 - tail])
                ++tail;
            Span& span = s.spans_[i];
            span.at = head;
            span.before.assign(b.begin() + static_cast<std::ptrdiff_t>(head),
                               b.end() - static_cast<std::ptrdiff_t>(tail));
            span.after.assign(a.begin() + static_cast<std::ptrdiff_t>(head),
                              a.end() - static_cast<std::ptrdiff_t>(tail));
        }
        return s;
    }
    template <class Current>
    Value undone(const Current& current) const {
        return applied(current(), false);
    }
    template <class Current>
    Value redone(const Current& current) const {
        return applied(current(), true);
    }

  private:
    struct Span {
        size_t at = 0;
        std::vector<T> before;
        std::vector<T> after;
    };
    Value applied(Value v, bool forward) const {
        for (size_t i = 0; i < N; ++i) {
            const Span& span = spans_[i];
            const std::vector<T>& from = forward ? span.before : span.after;
            const std::vector<T>& to = forward ? span.after : span.before;
            std::vector<T>& list = v[i];
            if (span.at + from.size() > list.size()) continue;
            const auto at = list.begin() + static_cast<std::ptrdiff_t>(span.at);
            list.insert(list.erase(at, at + static_cast<std::ptrdiff_t>(from.size())), to.begin(),
                        to.end());
        }
        return v;
    }
    std::array<Span, N> spans_;
};

// A list of steps, each what one action changed. The oldest steps are dropped once there
// are more than kDepth; a new step drops the steps undone before it.
template <class S>
class UndoHistory {
  public:
    static constexpr size_t kDepth = 256;
    using Step = S;

    void push(S step) {
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(next_), steps_.end());
        steps_.push_back(std::move(step));
        if (steps_.size() > kDepth) steps_.pop_front();
        next_ = steps_.size();
    }
    // The step to take back, or null when there is none; the history moves back past it.
    const S* undo() { return next_ == 0 ? nullptr : &steps_[--next_]; }
    // The step to make again, or null when none was undone.
    const S* redo() { return next_ == steps_.size() ? nullptr : &steps_[next_++]; }
    bool canUndo() const { return next_ > 0; }
    bool canRedo() const { return next_ < steps_.size(); }
    // Steps that can be undone.
    size_t depth() const { return next_; }
    // Steps held, undone ones included.
    size_t size() const { return steps_.size(); }
    void clear() {
        steps_.clear();
        next_ = 0;
    }

  private:
    std::deque<S> steps_;
    size_t next_ = 0;
};

// What a window's own boxes say, apart from the value its recorder keeps (the swing's
// eighths): an action that sets one is a step like any other, and undoing it puts the box
// back without touching that value.
struct WindowBoxes {
    bool swingEighths = false;
    bool operator==(const WindowBoxes&) const = default;
};

// Records the actions of one window. `capture` reads the value the window's actions change;
// `restore` puts a value back and shows it (a line window makes the pattern current). `S`
// is what a step keeps of the value.
template <class V, class S = WholeStep<V>>
class EditRecorder {
  public:
    // One step of the history: what it keeps of the value (none when the action set only the
    // window's boxes) and the boxes before and after.
    struct Step {
        std::optional<S> value;
        WindowBoxes before;
        WindowBoxes after;
    };

    EditRecorder(std::function<V()> capture, std::function<void(const V&)> restore)
        : capture_(std::move(capture)), restore_(std::move(restore)) {}
    EditRecorder(const EditRecorder&) = delete;
    EditRecorder& operator=(const EditRecorder&) = delete;

    // The window's boxes, read as an action begins and ends, and put back by undo and redo.
    // Until this is called the window has none.
    void keepBoxes(std::function<WindowBoxes()> read,
                   std::function<void(const WindowBoxes&)> write) {
        readBoxes_ = std::move(read);
        writeBoxes_ = std::move(write);
    }

    // Open while an action runs; actions opened inside it belong to it.
    class Scope {
      public:
        Scope(EditRecorder& r, bool recorded) : r_(r) { r_.begin(recorded); }
        ~Scope() { r_.end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        EditRecorder& r_;
    };
    // A musician's action: what it changes becomes one step.
    [[nodiscard]] Scope action() { return Scope(*this, true); }
    // Changes that are no edit (a pattern loaded, a step undone): nothing inside is recorded.
    [[nodiscard]] Scope quiet() { return Scope(*this, false); }

    // Records a step made by other means than the captured value.
    void push(V before, V after) {
        const WindowBoxes boxes = this->boxes();
        history_.push(Step{S::between(std::move(before), std::move(after)), boxes, boxes});
        Edited();
    }
    // Raised whenever what the window holds changed by an edit: a step recorded, undone or
    // made again. Every edit of the window passes here.
    Signal<> Edited;

    // Nothing while an action is open.
    bool undo() { return depth_ == 0 && take(history_.undo(), false); }
    bool redo() { return depth_ == 0 && take(history_.redo(), true); }
    const UndoHistory<Step>& history() const { return history_; }
    // Forgets every step (what they would restore is no longer there).
    void clear() { history_.clear(); }

  private:
    WindowBoxes boxes() const { return readBoxes_ ? readBoxes_() : WindowBoxes{}; }
    bool take(const Step* step, bool forward) {
        if (!step) return false;
        {
            auto q = quiet();
            if (step->value)
                restore_(forward ? step->value->redone(capture_) : step->value->undone(capture_));
            if (writeBoxes_ && step->before != step->after)
                writeBoxes_(forward ? step->after : step->before);
        }
        Edited();
        return true;
    }
    void begin(bool recorded) {
        if (depth_++ > 0) return;
        recording_ = recorded;
        if (!recording_) return;
        before_ = capture_();
        boxesBefore_ = boxes();
    }
    void end() {
        if (--depth_ > 0 || !recording_) return;
        recording_ = false;
        V after = capture_();
        const WindowBoxes boxesAfter = boxes();
        const bool changed = !(after == before_);
        const bool edited = changed || boxesAfter != boxesBefore_;
        if (changed)
            history_.push(
                Step{S::between(std::move(before_), std::move(after)), boxesBefore_, boxesAfter});
        else if (edited)
            history_.push(Step{std::nullopt, boxesBefore_, boxesAfter});
        // The value before is kept only as long as the action runs.
        before_ = V{};
        if (edited) Edited();
    }

    std::function<V()> capture_;
    std::function<void(const V&)> restore_;
    std::function<WindowBoxes()> readBoxes_;
    std::function<void(const WindowBoxes&)> writeBoxes_;
    UndoHistory<Step> history_;
    int depth_ = 0;
    bool recording_ = false;
    V before_{};
    WindowBoxes boxesBefore_;
};

// What a line window's action changes: one pattern of its bank, by number (0 when the
// window names no pattern yet, which nothing records).
template <class P>
struct PatternValue {
    int pattern = 0;
    P value{};
    bool operator==(const PatternValue&) const = default;
};

// The number 1 to 16 a pattern caption names, 0 for any other text. Only the number as
// written plainly counts: no sign, no leading zero, no space. Read without making a string
// (the windows ask at every step, for every cell of the grid).
inline int patternNumber(const std::string& caption) {
    static_assert(kPatterns < 100);
    if (caption.empty() || caption.size() > 2 || caption[0] == '0') return 0;
    int n = 0;
    for (const char c : caption) {
        if (c < '0' || c > '9') return 0;
        n = 10 * n + (c - '0');
    }
    return n <= kPatterns ? n : 0;
}

// The recorder of a line window over its bank: `current` reads the caption of the pattern
// shown, `show` makes pattern n current through the window's pattern buttons. What the bank
// record holds for the window rather than for the pattern (`keep`) stays as it is when a
// step is undone.
template <class P>
class PatternEdits : public EditRecorder<PatternValue<P>> {
  public:
    using Bank = std::array<P, kPatterns + 1>;
    PatternEdits(Bank& bank, std::function<std::string()> current, std::function<void(int)> show,
                 std::function<void(const P& from, P& to)> keep = {})
        : EditRecorder<PatternValue<P>>(
              [&bank, current] {
                  int n = patternNumber(current());
                  return PatternValue<P>{n, n > 0 ? bank[static_cast<size_t>(n)] : P{}};
              },
              [&bank, show, keep](const PatternValue<P>& v) {
                  if (v.pattern < 1 || v.pattern > kPatterns) return;
                  P& record = bank[static_cast<size_t>(v.pattern)];
                  P value = v.value;
                  if (keep) keep(record, value);
                  record = value;
                  show(v.pattern);
              }) {}
};

}  // namespace tamborel
