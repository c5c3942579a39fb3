// Sounds and media.
//   Sounds(mode)                 the engine's sounds on (1) or off (0); -1 reads
//   SoundVolume(level)           the wave output volume, 0..100; -1 reads
//   PlayMedia(command)           one command of the system's media control
//                                interface; its answer
//   PlayMidi(file, wait)         plays a MIDI file
//   PlayWaveform(file, wait)     plays a wave file or a named system sound
// `wait` 0 starts playing and returns, 1 returns when the playing ends.
// Every wait pumps messages and ends on a stop request (Ctrl+Break), which
// also stops the playing. A system without a device of the kind a function
// needs is error 1858 at once; nothing waits for a device that is not there.
#include "kit.h"
#include "files.h"
#include "pump.h"
#include <mmsystem.h>
#include <cwctype>
#include <string>
#include <vector>

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

struct MediaState {
    uint8_t midiOpen;     // "vorelmidi" is open (a MIDI file playing on)
    uint8_t mediaUsed;    // PlayMedia has opened devices of its own
    uint8_t waveAsync;    // a wave sound may still be playing
};
MediaState &Media(Context *c) { return FamilyState<MediaState>(c); }

constexpr const wchar_t *kMidiAlias = L"vorelmidi";
constexpr const wchar_t *kWaveAlias = L"vorelwave";

// The system's text for a media error, as extra information of error 1860.
void FailMci(Call &k, MCIERROR e) {
    wchar_t text[256] = {};
    if (!mciGetErrorStringW(e, text, 256)) swprintf(text, 256, L"media error %lu", (unsigned long)e);
    k.Fail(msg::SoundPlayFailed);
    AddExtraInfo(k.c, files::ToAnsi(k.c, text).c_str());
}

// --- waiting for the end of a media command

bool SameWordText(const wchar_t *a, const wchar_t *b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }
bool SameWord(const std::wstring &a, const wchar_t *b) { return SameWordText(a.c_str(), b); }

// A message-only window that receives the media notification.
LRESULT CALLBACK NotifyProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MCINOTIFY) {
        auto *done = reinterpret_cast<LONG *>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (done) *done = 1;
        return 0;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

HWND NotifyWindow(LONG *done) {
    static ATOM cls = 0;
    if (!cls) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = NotifyProc;
        wc.hInstance = g_module;
        wc.lpszClassName = L"VorelMediaNotify";
        cls = RegisterClassExW(&wc);
        if (!cls) return nullptr;
    }
    HWND w = CreateWindowExW(0, L"VorelMediaNotify", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
    if (w) SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(done));
    return w;
}

// Whether the device still plays (or seeks or records): its mode as the
// device reports it; a device that does not answer plays no more.
bool StillPlaying(const std::wstring &device) {
    wchar_t mode[64] = {};
    if (device.empty() || mciSendStringW((L"status " + device + L" mode").c_str(), mode, 64, nullptr)) return false;
    return SameWordText(mode, L"playing") || SameWordText(mode, L"seeking") || SameWordText(mode, L"recording");
}

// Sends `command` with "notify" and pumps until the device reports the end
// (or, should the report never come, no longer plays) or the run is
// stopped, when `device` is stopped. 0 or the system's error.
MCIERROR SendAndWait(Context *c, const std::wstring &command, const std::wstring &device, std::wstring *answer) {
    LONG done = 0;
    HWND w = NotifyWindow(&done);
    if (!w) return MCIERR_OUT_OF_MEMORY;
    wchar_t ret[1024] = {};
    MCIERROR e = mciSendStringW((command + L" notify").c_str(), ret, 1024, w);
    if (!e) {
        for (int round = 1; !done && !c->stopRequested; ++round) {
            WaitWithPump(c, 50);
            if (round % 5 == 0 && !done && !StillPlaying(device)) break;
        }
        if (!done && c->stopRequested && !device.empty())
            mciSendStringW((L"stop " + device).c_str(), nullptr, 0, nullptr);
        if (answer) *answer = ret;
    }
    DestroyWindow(w);
    return e;
}

// --- Sounds and SoundVolume

void SoundsFn(Call &k) {
    int32_t mode = k.Int(1);
    if (mode < -1 || mode > 1) return k.ArgFail(1, msg::SwitchBadMode);
    int32_t was = k.c->sounds ? 1 : 0;
    if (mode >= 0) k.c->sounds = mode;
    k.SetInt(was);
}

// The volume of the first wave output device, in percent of the full
// 0..65535 range of its left channel; setting gives both channels the level.
void SoundVolumeFn(Call &k) {
    int32_t level = k.Int(1);
    if (level < -1 || level > 100) return k.ArgFail(1, msg::SoundVolumeBadLevel);
    DWORD volume = 0;
    HWAVEOUT device = reinterpret_cast<HWAVEOUT>((UINT_PTR)0);
    if (waveOutGetNumDevs() == 0 || waveOutGetVolume(device, &volume) != MMSYSERR_NOERROR)
        return k.Fail(msg::SoundNoDevice);
    int32_t was = (int32_t)((LOWORD(volume) * 100u + 0x7FFFu) / 0xFFFFu);
    if (level >= 0) {
        DWORD channel = (DWORD)level * 0xFFFFu / 100u;
        if (waveOutSetVolume(device, channel | channel << 16) != MMSYSERR_NOERROR) return k.Fail(msg::SoundNoDevice);
    }
    k.SetInt(was);
}

// --- PlayMedia

// The words of a command, split at blanks; a quoted name stays one word.
std::vector<std::wstring> Words(const std::wstring &s) {
    std::vector<std::wstring> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && iswspace(s[i])) ++i;
        if (i >= s.size()) break;
        size_t start = i;
        if (s[i] == L'"') {
            size_t close = s.find(L'"', i + 1);
            i = close == std::wstring::npos ? s.size() : close + 1;
        } else {
            while (i < s.size() && !iswspace(s[i])) ++i;
        }
        out.push_back(s.substr(start, i - start));
    }
    return out;
}


// PlayMedia(command): sends the command and returns the device's answer
// ("" when it gives none). A command that asks to wait ("wait") waits with
// the message pump instead of blocking, and a stop request stops the
// device. A refused command is 1860 with the system's text.
void PlayMediaFn(Call &k) {
    std::wstring command = WArg(k, 1);
    std::vector<std::wstring> words = Words(command);
    bool wait = false;
    std::wstring rest;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i >= 2 && SameWord(words[i], L"wait")) {
            wait = true;
            continue;
        }
        if (!rest.empty()) rest += L' ';
        rest += words[i];
    }
    if (words.empty()) return FailMci(k, MCIERR_MISSING_COMMAND_STRING);
    Media(k.c).mediaUsed = 1;
    std::wstring answer;
    MCIERROR e;
    if (wait) {
        e = SendAndWait(k.c, rest, words.size() >= 2 ? words[1] : std::wstring(), &answer);
    } else {
        wchar_t ret[1024] = {};
        e = mciSendStringW(rest.c_str(), ret, 1024, nullptr);
        answer = ret;
    }
    if (e) return FailMci(k, e);
    SetWResult(k, answer);
}

// --- PlayMidi and PlayWaveform

bool IsFile(const std::wstring &name) {
    DWORD a = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadMode(Call &k, int32_t &wait) {
    wait = k.Int(2);
    if (wait == 0 || wait == 1) return true;
    k.ArgFail(2, msg::InvalidValue);
    return false;
}

void FailMissing(Call &k, const std::wstring &name) {
    k.Fail(msg::SoundPlayFailed);
    AddExtraInfo(k.c, files::ToAnsi(k.c, L"File not found: " + name).c_str());
}

// Opens the file on an alias, plays it (waiting or not) and, after a wait,
// closes it again.
void PlayFile(Call &k, const std::wstring &file, const wchar_t *type, const wchar_t *alias, bool wait) {
    std::wstring a = alias;
    mciSendStringW((L"close " + a).c_str(), nullptr, 0, nullptr);
    MCIERROR e = mciSendStringW((L"open \"" + file + L"\" type " + type + L" alias " + a).c_str(), nullptr, 0, nullptr);
    if (e) return FailMci(k, e);
    if (wait) {
        e = SendAndWait(k.c, L"play " + a, a, nullptr);
        mciSendStringW((L"close " + a).c_str(), nullptr, 0, nullptr);
    } else {
        e = mciSendStringW((L"play " + a).c_str(), nullptr, 0, nullptr);
        if (e) mciSendStringW((L"close " + a).c_str(), nullptr, 0, nullptr);
    }
    if (e) return FailMci(k, e);
    k.SetInt(1);
}

void PlayMidiFn(Call &k) {
    int32_t wait;
    if (!ReadMode(k, wait)) return;
    std::wstring file = WArg(k, 1);
    if (!IsFile(file)) return FailMissing(k, file);
    if (midiOutGetNumDevs() == 0) return k.Fail(msg::SoundNoDevice);
    PlayFile(k, file, L"sequencer", kMidiAlias, wait != 0);
    Media(k.c).midiOpen = !wait && !k.Failed();
}

// A name without a folder or an extension names a sound of the user's
// sound scheme ("SystemAsterisk"); its file, "" when the scheme gives the
// sound none, false when there is no such sound.
bool SchemeSound(const std::wstring &name, std::wstring &file) {
    std::wstring key = L"AppEvents\\Schemes\\Apps\\.Default\\" + name + L"\\.Current";
    HKEY h;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD size = sizeof buf - sizeof(wchar_t);
    if (RegQueryValueExW(h, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size) != ERROR_SUCCESS) buf[0] = 0;
    RegCloseKey(h);
    wchar_t expanded[MAX_PATH + 1] = {};
    DWORD n = ExpandEnvironmentStringsW(buf, expanded, MAX_PATH + 1);
    file = n && n <= MAX_PATH + 1 ? expanded : buf;
    return true;
}

// PlayWaveform(name, wait): 1 when the sound was played (or started), 0
// for a scheme sound the user's scheme leaves silent.
void PlayWaveformFn(Call &k) {
    int32_t wait;
    if (!ReadMode(k, wait)) return;
    std::wstring name = WArg(k, 1), file = name;
    bool scheme = !name.empty() && name.find_first_of(L"\\/:.") == std::wstring::npos;
    if (scheme && !SchemeSound(name, file)) return FailMissing(k, name);
    if (scheme && file.empty()) return k.SetInt(0);
    if (!IsFile(file)) return FailMissing(k, file);
    if (waveOutGetNumDevs() == 0) return k.Fail(msg::SoundNoDevice);
    if (wait) return PlayFile(k, file, L"waveaudio", kWaveAlias, true);
    if (!PlaySoundW(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT)) {
        k.Fail(msg::SoundPlayFailed);
        return;
    }
    Media(k.c).waveAsync = 1;
    k.SetInt(1);
}

// What is still playing stops when the engine ends.
void Release(Context *c) {
    MediaState &m = Media(c);
    if (m.waveAsync) PlaySoundW(nullptr, nullptr, 0);
    if (m.midiOpen) mciSendStringW(L"close vorelmidi", nullptr, 0, nullptr);
    if (m.mediaUsed) mciSendStringW(L"close all", nullptr, 0, nullptr);
    m = MediaState{};
}

const FamilyRow kRows[] = {
    {kw::sounds, SoundsFn},
    {kw::soundvolume, SoundVolumeFn},
    {kw::playmedia, PlayMediaFn, kLendsArguments},
    {kw::playmidi, PlayMidiFn, kLendsArguments},
    {kw::playwaveform, PlayWaveformFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(media, FamilyDef("media").Rows(kRows).OnTerminate(Release));

}  // namespace vorel
