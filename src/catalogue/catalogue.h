#pragma once

#include <QString>
#include <QStringView>

namespace postern {

// Every user-visible text, keyed. Keys are in catalogue order; new keys go at the end, so that no key's number
// changes.
//
// Placeholders: a text that carries a value has "%1" where it goes, to be filled with QString::arg (for example
// Lookup(Msg::msgLocalServerLine, code).arg(port)); a second value is "%2" (Lookup(...).arg(first).arg(second)).
// No other text contains a '%'.
enum class Msg : int {
    msgInvalidUser,
    msgPasswordError,
    msgWizardTitle,
    msgNext,
    msgBack,
    msgHaveAccountQuestion,
    msgNoCreateAccountNow,
    msgNo,
    msgYes,
    msgIdentifyYou,
    msgChoosePasswordQuestion,
    msgDesiredUsername,
    msgAccountPassword,
    msgAccountPasswordVerify,
    msgFullName,
    msgPhoneNumber,
    msgOf,
    msgSteps,
    msgRegistrationConsent,
    msgTermsOfService,
    msgPrivacyPolicy,
    msgCurrentPop3AccountData,
    msgPop3Username,
    msgPop3Password,
    msgPop3IncomingServer,
    msgYourEmailAddress,
    msgErrUserExists,
    msgErrMailAccountProtected,
    msgErrCannotConnectCheckLogin,
    msgErrCannotConnectCheckInput,
    msgFinished,
    msgYourEmailAddressPrefix,
    msgIsNowProtected,
    msgYourServiceUsername,
    msgYourServicePassword,
    msgLoadAtStartup,
    msgNoInternet,
    msgClientHelpClickHere,
    msgShowMessageNextTime,
    msgPort110Unavailable,
    msgAutoDownloadUpdates,
    msgNewVersionFound,
    msgUpgradeFromHere,
    msgLatestVersion,
    msgUpgrade,
    msgTakeControl,
    msgSetupOutlook97,
    msgSetupOutlook2000,
    msgSetupOutlook2002,
    msgSetupOutlookExpress,
    msgSetupEudoraWindows,
    msgSetupEudoraMac,
    msgSetupNetscape4,
    msgSetupNetscape7,
    msgSetupIncredimail,
    msgSetupPocomail,
    msgSetupOther,
    msgClientConfiguredQuestion,
    msgYourClientIs,
    msgOtherNotListed,
    msgFaqHelp,
    msgThankYou,
    msgConnectingTo,
    msgReceivingMail,
    msgAuthenticatingUser,
    msgAuthenticatingPassword,
    msgCheckingForMessages,
    msgPleaseWait,
    msgFound,
    msgMessagesEllipsis,
    msgYouHave,
    msgNewMessages,
    msgDownloadingMessage,
    msgTimeOut,
    msgServerNotFound,
    msgHasNoMessages,
    msgHas,
    msgMessageWord,
    msgIsListingMessages,
    msgIsRetrievingMessage,
    msgDeletingMessages,
    msgIsDeletingMessages,
    msgWelcome,
    msgDownloadComplete,
    msgClose,
    msgSelectLanguage,
    msgOptions,
    msgExit,
    msgCreateNewAccount,
    msgAnotherCopyRunning,
    msgUnknownError,
    msgCheckingForUpdate,

    // Setup instructions for the mail programs of a Linux desktop, and the line that names the local server: the
    // address 127.0.0.1 and, in place of %1, the port the local POP3 service listens on. The instructions refer to
    // that line as "the port shown below".
    msgSetupThunderbird,
    msgSetupEvolution,
    msgSetupKMail,
    msgSetupClawsMail,
    msgLocalServerLine,

    // The notice that the local POP3 service could not use its port (%1) and listens on another (%2) instead.
    msgPortFallback,
    // The popup after a mail check that stopped at its time or size bound: %1 is how many messages wait on the
    // service's host for the next check.
    msgMessagesWaiting,
    // Why no encrypted connection to the mail server could be made: the failed mail check's notice.
    msgTlsUntrusted,
    msgTlsExpired,
    msgTlsHostName,
    msgTlsNotOffered,
    msgTlsRefused,
    msgTlsHandshake,
    // The host offered encryption at an earlier check and offers none now: the login was not sent.
    msgTlsDowngraded,
    // The login to the mail server goes out unencrypted: the progress window's step, and the popup shown once a
    // run.
    msgPlainLogin,
    msgPlainLoginNotice,
    // A message larger than the mailbox bound (%2 MB) stays on the server; %1 is its number there.
    msgMessageTooLarge,
    // The names of the three languages in the options window's list.
    msgLanguageEnglish,
    msgLanguageSpanish,
    msgLanguageGerman,

    // From here on the texts live in catalogue_notices.cpp.
    // Why a mail check failed when it was not the time-out or the encryption: the service refused the user name
    // or password (with what to check), or another mail program is using the mailbox.
    msgLoginRefused,
    msgMailboxInUse,
    // The window shown when the local POP3 service can listen on none of its ports: %1 the ports tried, %2 why
    // (the texts below, or nothing), %3 the settings file that takes ListenPort.
    msgNoPort,
    // Why a port (%1) cannot be used: a program of another user holds it (perhaps their copy of this program),
    // another program of this user holds it, or the system does not let this user open it.
    msgPortHeldByOtherUser,
    msgPortHeldByUser,
    msgPortNotAllowed,
    // The options window's diagnostics button and its two entries.
    msgDiagnostics,
    msgOpenLogFolder,
    msgCopyDiagnostics,
    // A program of another user of this computer (%1: that user's name) connected to the local POP3 server and was
    // turned away: the popup, once a run.
    msgForeignConnection,
    // The name and tip of the result page's button (an eye) that shows the new password.
    msgShowPassword,
    // Escape in the wizard: the question whether to leave it (answered with msgYes or msgNo).
    msgLeaveWizard,
    // The popup after a mail check that stopped at the mailbox's size bound (MaxMailboxMB, %2 MB): %1 older
    // messages stay on the service's host, and a mail program that leaves mail on the server gets them only once
    // the bound is raised.
    msgMessagesHeldBack,
};

inline constexpr int MsgCount = static_cast<int>(Msg::msgMessagesHeldBack) + 1;

// The text of key in language code ("es", "en", "de"); the empty text for any other code.
QString Lookup(Msg key, QStringView code);

// Texts that count messages: whole sentences whose words agree with the number.
enum class Count {
    Found,           // the progress window while the count comes in: "Found 3 messages..."
    NewMessages,     // the popup after a check: "You have 3 new messages"
    MailboxHas,      // the progress step once the mail program has the count: "The mailbox has 3 messages"
    MessagesWaiting, // the popup when a check stopped at its bound: "3 messages wait on the server ..."
};

// The sentence of key for n messages in language code; the empty text for any other code.
QString LookupCount(Count key, int n, QStringView code);

} // namespace postern
