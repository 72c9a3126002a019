#pragma once

#include <QString>

namespace postern {

// What a local session reports about the mail program's commands, for the windows: facts only, in
// the order they happen. A presenter decides what each means on screen.
struct SessionEvent {
    enum class Type {
        NoMessages,  // STAT found the mailbox empty
        HasMessages, // the mailbox's `total` went out: STAT, a whole UIDL, or a whole LIST once it is made
        Listing,     // LIST, with or without a message number
        ListingAll,  // a whole LIST of `total` messages is being made
        Retrieving,  // RETR of message `number` of `total`
        Top,         // TOP of message `number` with `lines` body lines
        Offline,     // a connection was refused: this computer is not online
        ForeignUser, // a connection from a program of another local user (`who`) was closed
    };

    Type type = Type::NoMessages;
    int number = 0;   // Retrieving, Top
    int total = 0;    // HasMessages, ListingAll, Retrieving
    qint64 lines = 0; // Top
    QString who = {}; // ForeignUser: that user's name

    friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

} // namespace postern
