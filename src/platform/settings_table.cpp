#include "platform/settings_table.h"

#include <iterator>

namespace postern {

namespace {

using enum SettingKind;

// The stored names are those of every settings file written so far: they never change. "Box" and "OnlyOne"
// values are written "1" or "0"; the first start writes "1" to all three (the README's defaults).
constexpr SettingRow Rows[] = {
    {.setting = Setting::Language, .name = u"1", .kind = Text, .fallback = u""},
    {.setting = Setting::WizardDone, .name = u"2", .kind = Marker, .fallback = u"", .onText = u"True"},
    {.setting = Setting::LoadAtStartup, .name = u"3", .kind = Box, .fallback = u"", .onText = u"1", .offText = u"0"},
    {.setting = Setting::AutoUpdate, .name = u"4", .kind = Box, .fallback = u"", .onText = u"1", .offText = u"0"},
    {.setting = Setting::ShowPortNotice,
     .name = u"5",
     .kind = OnlyOne,
     .fallback = u"",
     .onText = u"1",
     .offText = u"0"},
    {.setting = Setting::PopHost, .name = u"PopHost", .kind = HostPort, .fallback = u"pop.korvamail.example", .low = 110},
    {.setting = Setting::WebHost, .name = u"WebHost", .kind = HostPort, .fallback = u"www.korvamail.example", .low = 80},
    // A placeholder: the real word is agreed with the service and set in the settings file.
    {.setting = Setting::ServiceWord, .name = u"ServiceWord", .kind = Text, .fallback = u"notasecret"},
    {.setting = Setting::CommandPacingMs,
     .name = u"CommandPacingMs",
     .kind = Number,
     .fallback = u"500",
     .low = 0,
     .high = 60000},
    // Tests, or a machine where 110 is taken for good, move the listener elsewhere.
    {.setting = Setting::ListenPort, .name = u"ListenPort", .kind = Number, .fallback = u"110", .low = 1, .high = 65535},
};

constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < std::size(Rows); ++i) {
        if (Rows[i].setting != Setting(i) || Rows[i].name.isEmpty())
            return false;
    }
    return true;
}
static_assert(inEnumOrder(), "one named row per Setting, in the enum's order");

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
