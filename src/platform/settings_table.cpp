#include "platform/settings_table.h"

#include <iterator>

namespace postern {

namespace {

using enum SettingKind;

// The stored names are those of every settings file written so far: they never change. The first start writes
// onText to the three check-box values (the README's defaults). The ServiceWord fallback is a placeholder: the
// real word is agreed with the service and set in the file. A language the program has no texts for ("EN", a typing
// error) reads as none chosen, so the first-start window asks again instead of showing blank windows.
// clang-format off
constexpr SettingRow Rows[] = {
    // setting                 stored name          kind      fallback                  low  high   on        off
    {Setting::Language,        u"1",                Word,     u"",                      0,   0,     u"es en de", u""},
    {Setting::WizardDone,      u"2",                Marker,   u"",                      0,   0,     u"True",  u""},
    {Setting::LoadAtStartup,   u"3",                Box,      u"",                      0,   0,     u"1",     u"0"},
    {Setting::AutoUpdate,      u"4",                Box,      u"",                      0,   0,     u"1",     u"0"},
    {Setting::ShowPortNotice,  u"5",                OnlyOne,  u"1",                     0,   0,     u"1",     u"0"},
    {Setting::PopHost,         u"PopHost",          HostPort, u"pop.korvamail.example", 110, 0,     u"",      u""},
    {Setting::WebHost,         u"WebHost",          Origin,   u"www.korvamail.example", 0,   0,     u"",      u""},
    {Setting::ServiceWord,     u"ServiceWord",      Text,     u"notasecret",            0,   0,     u"",      u""},
    {Setting::CommandPacingMs, u"CommandPacingMs",  Number,   u"500",                   0,   60000, u"",      u""},
    {Setting::ListenPort,      u"ListenPort",       Number,   u"110",                   1,   65535, u"",      u""},
    {Setting::CaFile,          u"CaFile",           Text,     u"",                      0,   0,     u"",      u""},
    {Setting::PopSecurity,     u"PopSecurity",      Choice,   u"auto",                  0,   0,     u"auto|starttls|tls|none", u""},
    {Setting::PassBudgetSeconds, u"PassBudgetSeconds", Number, u"45",                 0,   86400, u"",      u""},
    {Setting::MaxMailboxMB,    u"MaxMailboxMB",     Number,   u"1024",                  1,   1048576, u"",    u""},
    {Setting::TlsHosts,        u"TlsHosts",         Text,     u"",                      0,   0,     u"",      u""},
    {Setting::KeepMessages,    u"KeepMessages",     Box,      u"1",                     0,   0,     u"1",     u"0"},
    {Setting::DebugLog,        u"DebugLog",         Box,      u"",                      0,   0,     u"1",     u"0"},
};
// clang-format on

constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < std::size(Rows); ++i) {
        if (Rows[i].setting != Setting(i) || Rows[i].name.isEmpty())
            return false;
    }
    return true;
}
static_assert(inEnumOrder(), "one named row per Setting, in the enum's order");

// True when word is one of the '|'-separated words of list.
constexpr bool listHas(QStringView list, QStringView word) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] != u'|')
            continue;
        if (i - start == word.size()) {
            bool same = true;
            for (qsizetype k = 0; k < word.size(); ++k)
                same = same && list[start + k] == word[k];
            if (same)
                return true;
        }
        start = i + 1;
    }
    return false;
}

constexpr bool choicesHoldTheirFallback() {
    for (const SettingRow& row : Rows) {
        if (row.kind == SettingKind::Choice && !listHas(row.onText, row.fallback))
            return false;
    }
    return true;
}
static_assert(choicesHoldTheirFallback(), "a Choice row falls back to one of its own words");

} // namespace

const SettingRow& settingRow(Setting setting) {
    return Rows[static_cast<std::size_t>(setting)];
}

std::span<const SettingRow> settingRows() {
    return Rows;
}

QString settingName(Setting setting) {
    return settingRow(setting).name.toString();
}

} // namespace postern
