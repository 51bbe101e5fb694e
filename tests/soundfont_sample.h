#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// A SoundFont small enough to build in a test and complete enough for the synthesizer to
// load and play: one sample (a square wave, or silence), one instrument over it on every
// key, and the presets asked for, each on that instrument.
namespace sample {

struct Preset {
    int bank;
    int program;
    std::string name;
};

inline void put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
inline void putName(QByteArray& b, const std::string& name, int size) {
    QByteArray n = QByteArray::fromStdString(name).left(size);
    n.append(QByteArray(size - n.size(), '\0'));
    b.append(n);
}
inline QByteArray chunk(const char* id, const QByteArray& data) {
    QByteArray c(id, 4);
    put32(c, static_cast<uint32_t>(data.size()));
    c.append(data);
    if (data.size() % 2) c.append('\0');
    return c;
}
inline QByteArray list(const char* form, const QByteArray& chunks) {
    return chunk("LIST", QByteArray(form, 4) + chunks);
}

// The file's bytes. `silent`: the sample is all zeros, so nothing it plays is heard.
inline QByteArray soundFont(const std::vector<Preset>& presets, bool silent = false) {
    constexpr int kFrames = 480;  // 10 periods of 100 Hz at 48 kHz
    QByteArray info;
    QByteArray ifil;
    put16(ifil, 2);
    put16(ifil, 1);
    info += chunk("ifil", ifil);
    info += chunk("isng", QByteArray("EMU8000\0", 8));
    info += chunk("INAM", QByteArray("Prueba\0\0", 8));

    QByteArray smpl;
    for (int i = 0; i < kFrames + 46; ++i)
        put16(smpl, silent || i >= kFrames ? 0 : ((i / 24) % 2 ? 12000 : -12000));

    QByteArray phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    int bag = 0;
    for (const Preset& p : presets) {
        putName(phdr, p.name, 20);
        put16(phdr, p.program);
        put16(phdr, p.bank);
        put16(phdr, bag++);
        put32(phdr, 0);
        put32(phdr, 0);
        put32(phdr, 0);
        put16(pbag, static_cast<int>(pgen.size() / 4));
        put16(pbag, 0);
        put16(pgen, 41);  // instrument 0
        put16(pgen, 0);
    }
    putName(phdr, "EOP", 20);
    put16(phdr, 0);
    put16(phdr, 0);
    put16(phdr, bag);
    put32(phdr, 0);
    put32(phdr, 0);
    put32(phdr, 0);
    put16(pbag, static_cast<int>(pgen.size() / 4));
    put16(pbag, 0);
    pmod = QByteArray(10, '\0');
    put32(pgen, 0);

    putName(inst, "Onda", 20);
    put16(inst, 0);
    putName(inst, "EOI", 20);
    put16(inst, 1);
    put16(ibag, 0);
    put16(ibag, 0);
    put16(ibag, 2);
    put16(ibag, 0);
    imod = QByteArray(10, '\0');
    put16(igen, 54);  // sample modes: loop
    put16(igen, 1);
    put16(igen, 53);  // sample 0
    put16(igen, 0);
    put32(igen, 0);

    putName(shdr, "Cuadrada", 20);
    put32(shdr, 0);
    put32(shdr, kFrames);
    put32(shdr, 0);
    put32(shdr, kFrames);
    put32(shdr, 48000);
    shdr.append(char(60));  // original key
    shdr.append(char(0));
    put16(shdr, 0);
    put16(shdr, 1);  // mono
    putName(shdr, "EOS", 20);
    shdr.append(QByteArray(26, '\0'));

    QByteArray pdta = chunk("phdr", phdr) + chunk("pbag", pbag) + chunk("pmod", pmod) +
                      chunk("pgen", pgen) + chunk("inst", inst) + chunk("ibag", ibag) +
                      chunk("imod", imod) + chunk("igen", igen) + chunk("shdr", shdr);
    QByteArray body = QByteArray("sfbk", 4) + list("INFO", info) +
                      list("sdta", chunk("smpl", smpl)) + list("pdta", pdta);
    return chunk("RIFF", body);
}

// The kits and presets the tests look for, as a General MIDI SoundFont names them.
inline std::vector<Preset> kitsAndBass() {
    return {{128, 0, "Standard"},
            {128, 8, "Room"},
            {128, 25, "TR-808"},
            {0, 0, "Piano de prueba"},
            {0, 33, "Bajo de dedo"}};
}

inline bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace sample
