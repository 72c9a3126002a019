// The sentences that count messages. Spanish, English and German share one rule: the singular for exactly one,
// the plural for every other number, zero included; a count may have a sentence of its own for zero.

#include "catalogue/catalogue.h"

#include <array>
#include <string_view>

namespace postern {

namespace {

using Text = std::u16string_view;

// One count sentence in one language: one is used for n == 1, other for every other n, and zero,
// when not empty, takes over for n == 0.
struct Forms {
    Text zero; // empty: the plural serves
    Text one;
    Text other;
};

struct CountEntry {
    Count key;
    Forms es;
    Forms en;
    Forms de;
};

// clang-format off
constexpr std::array<CountEntry, 4> counts{{
    {Count::Found,
     {u"", u"Encontrado %1 mensaje...", u"Encontrados %1 mensajes..."},
     {u"", u"Found %1 message...", u"Found %1 messages..."},
     {u"", u"%1 Nachricht gefunden...", u"%1 Nachrichten gefunden..."}},
    {Count::NewMessages,
     {u"", u"Usted tiene %1 mensaje nuevo", u"Usted tiene %1 mensajes nuevos"},
     {u"", u"You have %1 new message", u"You have %1 new messages"},
     {u"", u"Sie haben %1 neue Nachricht", u"Sie haben %1 neue Nachrichten"}},
    {Count::MailboxHas,
     {u"El buzón no tiene mensajes", u"El buzón tiene %1 mensaje", u"El buzón tiene %1 mensajes"},
     {u"The mailbox has no messages", u"The mailbox has %1 message", u"The mailbox has %1 messages"},
     {u"Das Postfach hat keine Nachrichten", u"Das Postfach hat %1 Nachricht", u"Das Postfach hat %1 Nachrichten"}},
    {Count::MessagesWaiting,
     {u"", u"%1 mensaje espera en el servidor hasta la próxima revisión",
      u"%1 mensajes esperan en el servidor hasta la próxima revisión"},
     {u"", u"%1 message waits on the server for the next check", u"%1 messages wait on the server for the next check"},
     {u"", u"%1 Nachricht wartet auf dem Server auf den nächsten Abruf",
      u"%1 Nachrichten warten auf dem Server auf den nächsten Abruf"}},
}};
// clang-format on

constexpr bool countsInKeyOrder() {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (static_cast<std::size_t>(counts[i].key) != i)
            return false;
    }
    return true;
}
// LookupCount indexes counts by the key's number, so each entry must sit at its key's position;
// the array length of 4 must match the members of Count.
static_assert(countsInKeyOrder(), "the counts must be listed once each, in the order of Count");

} // namespace

// Picks the language's forms by exact code match; any other code, including an empty one, returns
// an empty QString before n is looked at.
QString LookupCount(Count key, int n, QStringView code) {
    const CountEntry& entry = counts[static_cast<std::size_t>(key)];
    const Forms* forms = nullptr;
    if (code == u"es")
        forms = &entry.es;
    else if (code == u"en")
        forms = &entry.en;
    else if (code == u"de")
        forms = &entry.de;
    else
        return {};
    // For example, MailboxHas with n 0 in English takes other, then zero replaces it, giving "The
    // mailbox has no messages"; Found with n 0 keeps "Found %1 messages..." because its zero is
    // empty, and a negative n also gets other.
    Text text = n == 1 ? forms->one : forms->other;
    if (n == 0 && !forms->zero.empty())
        text = forms->zero;
    const QString sentence = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    // The zero sentences have no %1, so only texts that carry it are filled with n; the others are
    // returned as they stand.
    return sentence.contains(u"%1") ? sentence.arg(n) : sentence;
}

} // namespace postern
