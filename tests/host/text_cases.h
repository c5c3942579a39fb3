// The table runner of the string and item-list tests.
//
// A case is an expression and the value it must give. Cases of a table run
// in one script ("x1 = ...", "x2 = ...") and the variables are read back.
// Expressions may mark string arguments with W(...): the ANSI form runs them
// as they are, the UTF-16 form wraps them in ChrStringToUnicode so that the
// call becomes a Unicode call, and a string result must then be UTF-16 too.
#pragma once
#include "host_fixture.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace text_cases {

using Want = std::variant<int32_t, std::string>;

struct Case {
    std::string expr;
    Want want;
};

enum class Form { Ansi, Wide };

inline std::string inForm(const std::string &expr, Form form) {
    std::string out;
    for (size_t i = 0; i < expr.size(); ++i) {
        bool word = i > 0 && (isalnum((unsigned char)expr[i - 1]) || expr[i - 1] == '_');
        if (!word && expr.compare(i, 2, "W(") == 0) {
            out += form == Form::Wide ? "ChrStringToUnicode(" : "(";
            ++i;
            continue;
        }
        out += expr[i];
    }
    return out;
}

// Upper-case hex of the bytes of `w` in code page `cp`.
inline std::string hexIn(unsigned cp, const std::wstring &w) {
    std::string bytes;
    if (!w.empty()) {
        int n = WideCharToMultiByte(cp, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
        bytes.resize((size_t)n);
        WideCharToMultiByte(cp, 0, w.data(), (int)w.size(), bytes.data(), n, nullptr, nullptr);
    }
    std::string hex;
    char buf[4];
    for (unsigned char b : bytes) {
        snprintf(buf, sizeof buf, "%02X", b);
        hex += buf;
    }
    return hex;
}

// A script expression giving the code-page-932 bytes of `w`.
inline std::string sjis(const std::wstring &w) { return "ChrHexToString(\"" + hexIn(932, w) + "\")"; }

// A script expression giving `w` as a UTF-16 value.
inline std::string utf16(const std::wstring &w) {
    std::string hex;
    char buf[8];
    for (wchar_t ch : w) {
        snprintf(buf, sizeof buf, "%04X", (unsigned)ch);
        hex += buf;
    }
    return "ChrHexToUnicode(\"" + hex + "\", 1)";
}

}  // namespace text_cases

class TextFixture : public HostFixture {
protected:
    using Case = text_cases::Case;
    using Form = text_cases::Form;

    // Runs `cases` after `prelude` in one script and checks every value.
    void check(const std::vector<Case> &cases, Form form, const std::string &prelude = "") {
        std::string script = prelude;
        for (size_t i = 0; i < cases.size(); ++i)
            script += "x" + std::to_string(i + 1) + " = " + text_cases::inForm(cases[i].expr, form) + "\n";
        run(script);
        EXPECT_TRUE(last().ok()) << "error " << last().finalError << (form == Form::Wide ? " (UTF-16)" : " (ANSI)");
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case &k = cases[i];
            std::string name = "x" + std::to_string(i + 1);
            SCOPED_TRACE(text_cases::inForm(k.expr, form));
            auto v = var(name);
            if (!v || !(v->kind & VK_DEFINED)) {
                ADD_FAILURE() << "not assigned (the run stopped before it)";
                continue;
            }
            if (auto *n = std::get_if<int32_t>(&k.want)) {
                EXPECT_TRUE(v->has(VK_INT)) << "kind 0x" << std::hex << v->kind;
                EXPECT_EQ(v->i, *n);
            } else {
                uint32_t kind = form == Form::Wide ? VK_WSTRING : VK_STRING;
                EXPECT_TRUE(v->has(kind)) << "kind 0x" << std::hex << v->kind;
                EXPECT_EQ(strVar(name), std::get<std::string>(k.want));
            }
        }
    }

    void both(const std::vector<Case> &cases, const std::string &prelude = "") {
        check(cases, Form::Ansi, prelude);
        check(cases, Form::Wide, prelude);
    }

    // Each script, in the given form, must end the run with its error; the
    // line after it must not run (the fixture's rule, in one engine).
    void errors(const std::vector<ErrCase> &cases, Form form = Form::Ansi) {
        std::vector<ErrCase> inForm;
        for (const auto &k : cases) inForm.push_back({text_cases::inForm(k.script, form), k.error});
        fails(inForm, "", false);
    }

    void errorsBoth(const std::vector<ErrCase> &cases) {
        errors(cases, Form::Ansi);
        errors(cases, Form::Wide);
    }
};

}  // namespace
