// Sounds and media. This machine may have no sound device at all: the
// functions that need one must then fail at once with 1858, and the test
// asks the system itself which devices there are.
#include "host_fixture.h"

#include <string>

namespace {

class MediaTest : public HostFixture {
protected:
    static std::string q(const std::string &s) { return "'" + s + "'"; }

    // The multimedia library is looked up at run time: the test program
    // does not link it.
    static HMODULE winmm() {
        static HMODULE m = LoadLibraryA("winmm.dll");
        return m;
    }
    static UINT devices(const char *counter) {
        auto f = reinterpret_cast<UINT(WINAPI *)()>(reinterpret_cast<void *>(GetProcAddress(winmm(), counter)));
        return f ? f() : 0;
    }
    static std::string mci(const std::string &command) {
        auto send = reinterpret_cast<DWORD(WINAPI *)(LPCSTR, LPSTR, UINT, HWND)>(
            reinterpret_cast<void *>(GetProcAddress(winmm(), "mciSendStringA")));
        char ret[256] = {};
        return send && send(command.c_str(), ret, sizeof ret, nullptr) == 0 ? std::string(ret) : "<failed>";
    }

    // A short silent wave file (8 kHz, 8 bits, mono, 0.1 s).
    std::string wave(const std::string &name) {
        std::string b = "RIFF";
        auto dword = [&](uint32_t v) { b.append(reinterpret_cast<const char *>(&v), 4); };
        auto word = [&](uint16_t v) { b.append(reinterpret_cast<const char *>(&v), 2); };
        dword(36 + 800);
        b += "WAVEfmt ";
        dword(16);
        word(1);
        word(1);
        dword(8000);
        dword(8000);
        word(1);
        word(8);
        b += "data";
        dword(800);
        b += std::string(800, '\x80');
        writeBytes(name, b);
        return path(name);
    }
};

TEST_F(MediaTest, SoundsSwitchesTheEngineSounds) {
    ints({{"Sounds(-1)", 0}, {"Sounds(@ON)", 0}, {"Sounds(-1)", 1}, {"Sounds(1)", 1}, {"Sounds(@OFF)", 1},
          {"Sounds(-1)", 0}});
    fails({{"Sounds(2)", 1856}, {"Sounds(-2)", 1856}});
}

TEST_F(MediaTest, SoundVolumeNeedsAWaveDevice) {
    fails({{"SoundVolume(101)", 1859}, {"SoundVolume(-2)", 1859}});
    if (devices("waveOutGetNumDevs") == 0) {
        fails({{"SoundVolume(-1)", 1858}, {"SoundVolume(0)", 1858}, {"SoundVolume(100)", 1858}});
    } else {
        run("a = SoundVolume(-1)\nb = SoundVolume(40)\nc = SoundVolume(a)\n");
        EXPECT_TRUE(last().ok()) << last().finalError;
        EXPECT_EQ(intVar("b"), intVar("a"));
        EXPECT_EQ(intVar("c"), 40);
    }
}

TEST_F(MediaTest, PlayMediaSendsCommandsAndReportsRefusals) {
    std::string count = mci("sysinfo all quantity");
    ASSERT_NE(count, "<failed>");
    strings({{"PlayMedia('sysinfo all quantity')", count},
             {"PlayMedia(ChrStringToUnicode('SYSINFO ALL QUANTITY'))", count}});
    fails({{"PlayMedia('')", 1860},
           {"PlayMedia('   ')", 1860},
           {"PlayMedia('bogus command')", 1860},
           {"PlayMedia('open " + path("missing.wav") + " type waveaudio alias m')", 1860}});
    // A device opened, asked to play and waited for, then closed: without a
    // device it is refused, with one it ends when the sound does.
    std::string file = wave("quiet.wav");
    run("o = PlayMedia('open \"" + file + "\" type waveaudio alias vt')\n");
    if (last().ok()) {
        run("p = PlayMedia('play vt wait')\n");
        EXPECT_TRUE(last().ok() || last().finalError == 1860) << last().finalError;
        run("c = PlayMedia('close vt')\n");
        EXPECT_TRUE(last().ok()) << last().finalError;
    } else {
        EXPECT_EQ(last().finalError, 1860);
    }
}

TEST_F(MediaTest, PlayMidiAndPlayWaveformCheckFileThenDevice) {
    std::string wav = wave("tone.wav");
    writeBytes("song.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    fails({{"PlayMidi(" + q(path("song.mid")) + ", 2)", 1824},
           {"PlayMidi(" + q(path("song.mid")) + ", -1)", 1824},
           {"PlayMidi(" + q(path("missing.mid")) + ", 0)", 1860},
           {"PlayMidi('', 0)", 1860},
           {"PlayWaveform(" + q(wav) + ", 2)", 1824},
           {"PlayWaveform(" + q(path("missing.wav")) + ", 0)", 1860},
           {"PlayWaveform(" + q(tempDir()) + ", 0)", 1860},
           {"PlayWaveform('NoSuchVorelSound', 0)", 1860}});
    // A sound of the user's scheme, named by the test: silent when the
    // scheme gives it no file, else its file is played.
    std::string name = "VorelTestSound" + std::to_string(GetCurrentProcessId());
    std::string key = "AppEvents\\Schemes\\Apps\\.Default\\" + name + "\\.Current";
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, "", 1);
    ints({{"PlayWaveform(" + q(name) + ", 0)", 0}, {"PlayWaveform(" + q(name) + ", 1)", 0}});
    RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, wav.c_str(), (DWORD)wav.size() + 1);
    if (devices("waveOutGetNumDevs") == 0) {
        fails({{"PlayWaveform(" + q(wav) + ", 0)", 1858},
               {"PlayWaveform(ChrStringToUnicode(" + q(wav) + "), 1)", 1858},
               {"PlayWaveform(" + q(name) + ", 1)", 1858}});
    } else {
        ints({{"PlayWaveform(" + q(wav) + ", 1)", 1}, {"PlayWaveform(" + q(name) + ", 0)", 1}});
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, ("AppEvents\\Schemes\\Apps\\.Default\\" + name).c_str());
    if (devices("midiOutGetNumDevs") == 0) {
        fails({{"PlayMidi(" + q(path("song.mid")) + ", 0)", 1858}, {"PlayMidi(" + q(path("song.mid")) + ", 1)", 1858}});
    }
}

}  // namespace
