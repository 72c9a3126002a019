#pragma once

#include <array>
#include <cstddef>

namespace postern {

// The wizard's pages. Each value is the page's index in Pic_step, so "Pic_step(3)" is the Terms page; a new user
// meets them in the order AccountQuestion, Terms, Identity, MailAccount, Result, SetupQuestion, MailProgram, Final.
enum class WizardPage : int {
    AccountQuestion = 0, // "Do you have an account?": yes leads to the setup pages, no to a new account
    Identity = 1,        // new account: user name, full name, phone and the service password
    MailAccount = 2,     // new account: the mail account to protect
    Terms = 3,           // agreement to the terms and the privacy policy
    Result = 4,          // the account just created
    SetupQuestion = 5,   // "Is your mail program set up?"
    MailProgram = 6,     // which mail program to show set-up instructions for
    Final = 7,           // the instructions, thanks, or no internet
};

inline constexpr std::size_t WizardPageCount = 8;

// Every page, in index order.
inline constexpr std::array<WizardPage, WizardPageCount> WizardPages{
    WizardPage::AccountQuestion, WizardPage::Identity,      WizardPage::MailAccount, WizardPage::Terms,
    WizardPage::Result,          WizardPage::SetupQuestion, WizardPage::MailProgram, WizardPage::Final,
};

// The page's index in Pic_step.
constexpr std::size_t pageIndex(WizardPage page) {
    return static_cast<std::size_t>(page);
}

} // namespace postern
