// File digests through the system's cryptographic service:
//   FileDigest(file, algorithm, format [, key, key_base])
//       MD2, MD5, SHA/SHA1 and their HMAC forms; upper-case hex, grouped
//       by four bytes when `format` is non-zero
//   FileDigestGetKey(source, hash, key_algorithm [, data, base])
//       a key for the HMAC forms, as hex
#include "files.h"
#include <wincrypt.h>
#include <cstdio>
#include <cstring>

namespace vorel {

using namespace files;

namespace {

// Each ReadFile call asks for at most this many bytes (1 MiB), so a file of any size is hashed in
// fixed-size pieces.
constexpr DWORD kChunk = 1u << 20;

// The name is taken by value, so upper-casing it leaves the caller's string alone. The match
// ignores case, and "SHA" and "SHA1" both select SHA-1; any other name returns false and leaves
// `alg` unset.
bool HashAlgorithm(std::wstring name, ALG_ID &alg) {
    for (wchar_t &ch : name) ch = (wchar_t)towupper(ch);
    if (name == L"MD2") alg = CALG_MD2;
    else if (name == L"MD5") alg = CALG_MD5;
    else if (name == L"SHA" || name == L"SHA1") alg = CALG_SHA1;
    else return false;
    return true;
}

// Returns the value of one hex digit in either case, or -1 so the caller can reject the whole
// string.
int HexValue(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    return -1;
}

// Appends to `out` rather than replacing it, so callers pass an empty vector. An odd length or any
// non-hex digit gives false, possibly after some bytes were already appended. An empty string
// succeeds with no bytes, which later imports as a zero-length key.
bool DecodeHex(const std::wstring &hex, std::vector<uint8_t> &out) {
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back((uint8_t)(hi << 4 | lo));
    }
    return true;
}

// Two upper-case digits per byte, high nibble first. When `grouped` is set, a separator goes
// before every fourth byte after the first; a 16-byte MD5 value becomes four groups of eight
// digits.
std::wstring Hex(const uint8_t *p, size_t n, bool grouped) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring out;
    // A 20-byte SHA-1 value is grouped with spaces, and every other length with hyphens.
    wchar_t sep = n == 20 ? L' ' : L'-';
    for (size_t i = 0; i < n; ++i) {
        if (grouped && i && i % 4 == 0) out += sep;
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Everything the service hands out, released in reverse order.
struct Crypt {
    HCRYPTPROV prov = 0;
    HCRYPTKEY key = 0;
    HCRYPTHASH hash = 0;
    // Hash and key belong to the provider context, so they are destroyed before the context is
    // released; a zero member was never created and is skipped.
    ~Crypt() {
        if (hash) CryptDestroyHash(hash);
        if (key) CryptDestroyKey(key);
        if (prov) CryptReleaseContext(prov, 0);
    }
};

// A failure of the service: 1825 with the step that failed.
void ServiceFailed(Call &k, const char *step) {
    k.Fail(msg::FunctionFailed);
    AddExtraInfo(k.c, step);
}

// Imports raw key bytes for an HMAC (a plain-text RC2 key blob that the
// service takes as a keyed-hash key).
bool ImportHmacKey(Crypt &cr, const std::vector<uint8_t> &key) {
    // The blob is a BLOBHEADER, then the key length as a DWORD, then the raw key bytes; `head` is
    // copied in first and the key after it.
    struct {
        BLOBHEADER hdr;
        DWORD len;
    } head{{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RC2}, (DWORD)key.size()};
    std::vector<uint8_t> blob(sizeof head + key.size());
    memcpy(blob.data(), &head, sizeof head);
    // The copy is skipped for an empty key so that `key.data()` is not used when nothing is there.
    if (!key.empty()) memcpy(blob.data() + sizeof head, key.data(), key.size());
    // CRYPT_IPSEC_HMAC_KEY makes the provider accept the bytes as an HMAC key instead of applying
    // RC2 key-length rules.
    return CryptImportKey(cr.prov, blob.data(), (DWORD)blob.size(), 0, CRYPT_IPSEC_HMAC_KEY, &cr.key) != FALSE;
}

void FileDigestFn(Call &k) {
    Context *c = k.c;
    std::wstring name = WArg(k, 1), algorithm = WArg(k, 2);
    bool grouped = k.Int(3) != 0;
    bool keyed = false;
    std::wstring upper = algorithm;
    for (wchar_t &ch : upper) ch = (wchar_t)towupper(ch);
    // A prefix test: "hmac-sha1" becomes "SHA1" with `keyed` set, and the rest goes through the
    // same algorithm lookup as a plain digest.
    if (upper.rfind(L"HMAC-", 0) == 0) {
        keyed = true;
        upper = upper.substr(5);
    }
    ALG_ID alg;
    if (!HashAlgorithm(upper, alg)) return k.Fail(msg::DigestBadAlgorithm);
    std::vector<uint8_t> key;
    if (keyed) {
        // HMAC needs the key and its base, and the base may only be 16; all of this is checked
        // before the file is opened.
        if (!k.Has(5)) return k.Fail(msg::DigestMissingParams);
        if (k.Int(5) != 16) return k.Fail(msg::InvalidBase);
        if (!DecodeHex(WArg(k, 4), key)) return k.Fail(msg::InvalidHex);
    }
    // The file is opened for reading with others still allowed to read, and with a sequential-scan
    // hint, since it is read once from start to end.
    HANDLE h = OpenFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) {
        RecordSystemError(c, "CreateFile", GetLastError());
        return k.Fail(msg::ErrorOpeningFile);
    }
    // Closes the file on every return path. It is declared before `cr`, so the crypt objects are
    // released first.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    // A verify-only context is enough, because no stored key container is needed.
    Crypt cr;
    if (!CryptAcquireContextW(&cr.prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return ServiceFailed(k, "Error opening key container");
    if (keyed) {
        if (!ImportHmacKey(cr, key)) return ServiceFailed(k, "Error importing key");
        // The HMAC hash object is bound to the imported key. Its inner hash algorithm must be set
        // before any data is hashed.
        if (!CryptCreateHash(cr.prov, CALG_HMAC, cr.key, 0, &cr.hash)) return ServiceFailed(k, "Error creating hash");
        // The structure is zeroed, so only the inner hash algorithm is chosen.
        HMAC_INFO info{};
        info.HashAlgid = alg;
        if (!CryptSetHashParam(cr.hash, HP_HMAC_INFO, (const BYTE *)&info, 0))
            return ServiceFailed(k, "Error setting hash parameters");
    } else if (!CryptCreateHash(cr.prov, alg, 0, 0, &cr.hash)) {
        return ServiceFailed(k, "Error creating hash");
    }
    std::vector<uint8_t> buf;
    try {
        // The 1 MiB buffer is allocated on the heap, and an allocation failure is reported as a
        // script error instead of escaping as an exception.
        buf.resize(kChunk);
    } catch (...) {
        return k.Fail(msg::AllocLockFailed);
    }
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf.data(), kChunk, &got, nullptr)) {
            RecordSystemError(c, "ReadFile", GetLastError());
            return k.Fail(msg::ErrorReadingFile);
        }
        // A successful read of zero bytes marks the end of the file.
        if (!got) break;
        if (!CryptHashData(cr.hash, buf.data(), got, 0)) return ServiceFailed(k, "Error computing hash");
    }
    // The buffer has room for the longest value; `len` goes in as its capacity and comes back as
    // the actual digest size, 16 or 20 bytes.
    BYTE value[64];
    DWORD len = sizeof value;
    if (!CryptGetHashParam(cr.hash, HP_HASHVAL, value, &len, 0)) return ServiceFailed(k, "Error retrieving hash value");
    SetWResult(k, Hex(value, len, grouped));
}

// FileDigestGetKey(source, hash, key_algorithm [, data, base]):
//   source 0: random bytes from the service;
//   source 1: derived from the password `data` with the hash, as the
//             service derives session keys;
// key algorithm "RC2" or "RC4" (16 bytes), "DES" (8), "3DES" (24);
// `base`, when given, must be 16. The key is returned as hex.
void FileDigestGetKeyFn(Call &k) {
    int32_t source = k.Int(1);
    ALG_ID alg;
    // The hash name follows the same rules as FileDigest's plain algorithms, with no "HMAC-"
    // prefix allowed.
    if (!HashAlgorithm(WArg(k, 2), alg)) return k.Fail(msg::DigestKeyBadHash);
    std::wstring keyAlg = WArg(k, 3);
    for (wchar_t &ch : keyAlg) ch = (wchar_t)towupper(ch);
    size_t len;
    if (keyAlg == L"RC2" || keyAlg == L"RC4") len = 16;
    else if (keyAlg == L"DES") len = 8;
    else if (keyAlg == L"3DES") len = 24;
    else return k.Fail(msg::DigestKeyBadKeyAlg);
    // The source must be 0 or 1, and source 1 also needs the password argument.
    if ((source != 0 && source != 1) || (source == 1 && !k.Has(4))) return k.Fail(msg::DigestKeyMissingParams);
    if (k.Has(5) && k.Int(5) != 16) return k.Fail(msg::InvalidBase);
    Crypt cr;
    if (!CryptAcquireContextW(&cr.prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return ServiceFailed(k, "CryptAcquireContext");
    std::vector<uint8_t> key(len);
    if (source == 0) {
        // Random keys are used as they come, with no hashing.
        if (!CryptGenRandom(cr.prov, (DWORD)len, key.data())) return ServiceFailed(k, "CryptGenRandom");
        return (void)SetWResult(k, Hex(key.data(), len, false));
    }
    // The password is hashed as ANSI bytes, not as UTF-16.
    std::string password = ToAnsi(k.c, WArg(k, 4));
    // Each call creates its own hash object and always destroys it. `out` is replaced only on
    // success.
    auto hashOf = [&](const uint8_t *p, size_t n, std::vector<uint8_t> &out) {
        HCRYPTHASH hh = 0;
        if (!CryptCreateHash(cr.prov, alg, 0, 0, &hh)) return false;
        BYTE v[64];
        DWORD vl = sizeof v;
        bool ok = CryptHashData(hh, p, (DWORD)n, 0) && CryptGetHashParam(hh, HP_HASHVAL, v, &vl, 0);
        CryptDestroyHash(hh);
        if (ok) out.assign(v, v + vl);
        return ok;
    };
    std::vector<uint8_t> base;
    if (!hashOf((const uint8_t *)password.data(), password.size(), base)) return ServiceFailed(k, "CryptHashData");
    std::vector<uint8_t> material = base;
    if (len > base.size()) {
        // Longer keys: the two pads of 64 bytes, each hashed, one after the other.
        std::vector<uint8_t> b1(64, 0x36), b2(64, 0x5C), h1, h2;
        // A base hash is at most 20 bytes, so it always fits inside the 64-byte pads.
        for (size_t i = 0; i < base.size(); ++i) {
            b1[i] ^= base[i];
            b2[i] ^= base[i];
        }
        if (!hashOf(b1.data(), 64, h1) || !hashOf(b2.data(), 64, h2)) return ServiceFailed(k, "CryptHashData");
        // For example, MD5 with 3DES: the 16-byte base is shorter than the 24 needed, so the two
        // 16-byte pad hashes give 32 bytes, of which the first 24 become the key.
        material = h1;
        material.insert(material.end(), h2.begin(), h2.end());
    }
    // Only the first `len` bytes are returned. SHA-1 with RC2 takes 16 of the 20 base bytes, and
    // every pairing leaves at least `len` bytes of material.
    SetWResult(k, Hex(material.data(), len, false));
}

// Binds each script keyword to its handler.
const FamilyRow kRows[] = {
    {kw::filedigest, FileDigestFn, kLendsArguments, msg::AllocLockFailed},
    {kw::filedigestgetkey, FileDigestGetKeyFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(files_digest, FamilyDef("files_digest").Rows(kRows));

}  // namespace vorel
