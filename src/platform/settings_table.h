#pragma once

#include <QString>
#include <QStringView>

#include <span>

namespace postern {

// The program's own values under SettingsKey. Each has one row in the table of settings_table.cpp, in this
// order; a new setting is a new value here and a new row there, nothing else.
enum class Setting {
    Language,          // "1": the chosen language code (es, en or de); empty until the first choice
    WizardDone,        // "2": "True" once the account wizard has been finished
    LoadAtStartup,     // "3": start at log-on (the options window's Check_LOAD)
    AutoUpdate,        // "4": check for a newer version automatically (the options window's Check1)
    ShowPortNotice,    // "5": show the port fall-back notice again (Frm_Port's Check1)
    PopHost,           // the service's POP3 host
    WebHost,           // the service's web site: https:// (also for a bare host) or http://, host and port
    ServiceWord,       // the fixed word of the request token: a secret, never logged or shown
    CommandPacingMs,   // the pause before each command of the local POP3 server
    ListenPort,        // the local POP3 port; its fall-back (6110) applies as to 110
    CaFile,            // a PEM file of certificates trusted besides the system's; empty for none
    PopSecurity,       // the link to the POP3 host: auto, starttls, tls or none
    PassBudgetSeconds, // seconds the retrieval pass may fetch before PASS is answered; 0 = no bound
    MaxMailboxMB,      // the largest in-memory mailbox, in MB (the bytes received)
    TlsHosts,          // the POP3 hosts ("host:port", blank-separated) seen with TLS: never logged in to in the clear
    KeepMessages,      // keep fetched messages on disk between checks (the message store); on when nothing is stored
    DebugLog,          // the log file takes the debug level too (the protocol traffic), as --verbose does
};

// How a stored text is read. The three kinds of on/off value keep the rules the program has always read them
// by, so a file edited by hand reads as it did before.
enum class SettingKind {
    Text,     // any text
    Word,     // one of the words of onText (separated by blanks), exactly; any other text reads as the fallback
    Marker,   // on once any text is stored; written as onText
    Box,      // a check box: a whole number, anything but 0 ticks it; written as onText or offText
    OnlyOne,  // on only for the text onText exactly; written as onText or offText
    HostPort, // "host", "host:port" or "[v6]:port"; low is the port when none is given
    Number,   // a whole number from low to high, blanks around it ignored
    Origin,   // a web site: "https://" or "http://" and a HostPort, or a bare HostPort for https
    Choice,   // one of the words in onText, separated by '|'; letter case and blanks around it ignored
};

struct SettingRow {
    Setting setting;
    QStringView name; // the value's name in the file
    SettingKind kind;
    QStringView fallback; // what an empty or unusable text reads as; empty when the caller decides (on/off
                          // kinds: onText for on when nothing is stored, empty for off)
    int low;              // Number: the smallest usable value; HostPort: the port when none is given
    int high;             // Number: the largest usable value
    QStringView onText;   // on/off kinds: what is written for on; Choice: the words it accepts
    QStringView offText;  // and for off
};

const SettingRow& settingRow(Setting setting);
// Every row, in the order of Setting.
std::span<const SettingRow> settingRows();
// The value's name in the file.
QString settingName(Setting setting);

} // namespace postern
