#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The figures of one run of a benchmark, kept as they are printed and written at its end into
// a file of their own: one file a run, named by the moment the run started and the commit it
// measured, never edited afterwards (a new run writes a new file).
class RunFile {
  public:
    static RunFile& instance() {
        static RunFile file;
        return file;
    }

    // Prints to standard output as std::printf does, and keeps the text for the file.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        std::vfprintf(stdout, format, args);
        va_end(args);
        const int size = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (size <= 0) return;
        std::string piece(static_cast<size_t>(size) + 1, '\0');
        va_start(args, format);
        std::vsnprintf(piece.data(), piece.size(), format, args);
        va_end(args);
        piece.resize(static_cast<size_t>(size));
        text_ += piece;
    }

    // A part's own figures as it reported them, listed at the end of the file.
    void keep(const QString& part, const QJsonObject& figures) {
        parts_.emplace_back(part, figures);
    }

    // The commit the source tree is at, abbreviated, with "-changed" when a tracked file
    // differs from it; "nogit" when it is no git checkout.
    static QString commit(const QString& sourceDir) {
        QProcess git;
        // A run as root (the Link benchmark) reads a tree another user owns.
        const QStringList where{"-c", "safe.directory=" + sourceDir, "-C", sourceDir};
        git.start("git", where + QStringList{"rev-parse", "--short=7", "HEAD"});
        if (!git.waitForFinished(10000) || git.exitStatus() != QProcess::NormalExit ||
            git.exitCode() != 0)
            return "nogit";
        QString id = QString::fromUtf8(git.readAllStandardOutput()).trimmed();
        QProcess status;
        status.start("git", where + QStringList{"status", "--porcelain", "--untracked-files=no"});
        if (status.waitForFinished(10000) && status.exitCode() == 0 &&
            !status.readAllStandardOutput().trimmed().isEmpty())
            id += "-changed";
        return id.isEmpty() ? "nogit" : id;
    }

    // The file's name: STARTED-COMMIT.md, or STARTED-COMMIT-KIND.md when a kind is given.
    QString name(const QString& sourceDir, const QString& kind) const {
        QString n = started_.toString("yyyyMMdd-HHmmss") + "-" + commit(sourceDir);
        if (!kind.isEmpty()) n += "-" + kind;
        return n + ".md";
    }

    // Writes the run's file into `dir` (made when missing): a heading, who wrote it and when,
    // what the run printed, and each part's own figures. Returns its path, or an empty string
    // when it could not be written; says which on standard error.
    QString write(const QString& dir, const QString& sourceDir, const QString& heading,
                  const QString& writer, const QString& kind = {}) const {
        const QString path = dir + "/" + name(sourceDir, kind);
        QString text = "# " + heading + "\n\nWritten by " + writer + ", started " +
                       started_.toString("yyyy-MM-dd HH:mm:ss") + " UTC, at commit " +
                       commit(sourceDir) +
                       ". One file a run: a new run writes a file of its own; this one is "
                       "never edited.\n\n" +
                       QString::fromStdString(text_);
        if (!parts_.empty()) {
            text += "\n## Each part's own figures\n\n";
            for (const auto& [part, figures] : parts_)
                text += "- " + part + ": `" +
                        QString::fromUtf8(QJsonDocument(figures).toJson(QJsonDocument::Compact)) +
                        "`\n";
        }
        QFile out(path);
        const QByteArray bytes = text.toUtf8();
        const bool written = QDir().mkpath(dir) &&
                             out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                             out.write(bytes) == bytes.size() && out.flush();
        std::fprintf(stderr, written ? "figures written to %s\n" : "figures not written to %s\n",
                     qPrintable(path));
        return written ? path : QString();
    }

  private:
    RunFile() : started_(QDateTime::currentDateTimeUtc()) {}

    QDateTime started_;
    std::string text_;
    std::vector<std::pair<QString, QJsonObject>> parts_;
};

}  // namespace bench
