// The operator's words on the about, terms, privacy and legals pages. These
// are this deployment's own texts; a deployment with other terms replaces
// this file.
#include "gui/dialogs/readme_pages.h"

namespace vn {

// Supplies the English wording of the text pages as plain literals without markup. The page
// builder escapes each string, so a tag or entity typed here would show up as visible text. Each
// page function returns a const reference to a function-local static, built on the first call and
// kept until the program ends, so the reference and its char pointers stay valid for callers.
// Sections are shown in list order, and the number is part of the heading text. The notice and
// contact lines are separate because several pages share them.
const char* operator_notice_line() {
    return "VelkoNode. Operated by the VelkoNode project.";
}

// Goes to the foot of the four text pages; the fee list does not use it. The words "Read me,
// Report" are literal text here and do not pass through ui_text(), so they do not follow a
// language change or a renamed menu entry.
const char* operator_contact_line() {
    return "Questions about these pages: use Read me, Report, or the contact address on the "
           "project's web site.";
}

// Aggregate initialisation fills heading, lead and sections by position. Heading and lead are both
// const char*, so swapping them would still compile and put the wrong text in the page's title.
const OperatorPageText& about_page_text() {
    // Adjacent literals are joined with nothing between them, so the blank at the end of a piece
    // matters: "payment that " followed by "carries the" needs it to keep the words apart.
    static const OperatorPageText page = {
        "About",
        "VelkoNode is a chat program in which every message is a small Bitcoin SV payment that "
        "carries the message. Messages are read back from the public chain.",
        {
            {"1. No server, no direct connections",
             "There is no chat server of our own and your computer does not connect to the other "
             "users. Messages travel only as transactions on the public chain."},
            {"2. Who can see you",
             "Channel messages, replies and reactions are public. Direct messages are encrypted "
             "to the recipient, but the fact that a payment was made is public."},
            {"3. What you need",
             "A Trel wallet with a small balance, a published handle, and Auto Pay turned on."},
            {"4. Channels",
             "Channels are named rooms of up to 20 characters. Some have an admin who may set a "
             "join fee, lock the channel to a token or ban handles."},
            {"5. Contacts",
             "Friends can receive your direct messages; blocked handles are hidden from your "
             "view."},
            {"6. Direct messages and threads",
             "Direct messages go to one friend. A thread collects the replies to one channel "
             "message."},
            {"7. Permanence",
             "What is written to the chain cannot be deleted by anyone, including you and us."},
            {"8. Hiding messages",
             "You can hide a message from your own view. It stays on the chain."},
            {"9. Reporting and updates",
             "Report illegal use through Read me, Report. VelkoNode tells you when a newer "
             "version is available; it never installs anything by itself."},
        }};
    return page;
}

// The section numbers are typed by hand, not generated. Inserting a section after "4. Fees" means
// renumbering 5 to 10 as well. The amounts that section 4 refers to are held in fee_sections() in
// readme_pages.cpp, so the two texts have to agree.
const OperatorPageText& terms_page_text() {
    static const OperatorPageText page = {
        "Terms of use",
        "These terms apply to your use of the VelkoNode program. By turning on Auto Pay you "
        "accept them.",
        {
            {"1. The service",
             "VelkoNode is software that writes and reads messages on a public chain. We run no "
             "message service."},
            {"2. Eligibility", "You must be old enough to enter into these terms where you live."},
            {"3. Your wallet and keys",
             "You alone hold your keys. We cannot recover lost keys or reverse payments."},
            {"4. Fees", "Every paid action costs the amounts shown in the fee list."},
            {"5. Acceptable use",
             "Do not use VelkoNode for anything illegal, to harass others, or to publish what "
             "you have no right to publish."},
            {"6. Outside services",
             "Indexers, the wallet program and the network are run by others under their own "
             "terms."},
            {"7. No warranty", "The program is provided as it is, without warranty of any kind."},
            {"8. Liability",
             "As far as the law allows, we are not liable for losses from using the program."},
            {"9. Governing law", "These terms follow the law of the operator's seat."},
            {"10. Changes",
             "We may change these terms; the version shipped with your program applies."},
        }};
    return page;
}

// The sections describe what the program stores locally and what it sends out, so a change in
// either needs a matching edit here; nothing in the code ties the two together.
const OperatorPageText& privacy_page_text() {
    static const OperatorPageText page = {
        "Privacy policy",
        "This page explains what VelkoNode keeps on your computer and what it writes to the "
        "public chain.",
        {
            {"1. Stored locally",
             "Settings, lists, window places, a message cache and a local spend record stay in "
             "your user folder."},
            {"2. Written to the chain",
             "Your messages, handle, profile saves, channel records and payments are public and "
             "permanent."},
            {"3. Wallet program and other processors",
             "The wallet program and the indexers see the requests your program makes to them."},
            {"4. What is not done",
             "We run no tracking, no advertising and no analytics in the program."},
            {"5. Legal bases",
             "Local data serves the program you asked to run; chain data is published by you."},
            {"6. International use", "The chain and its indexers are reached worldwide."},
            {"7. Children", "VelkoNode is not meant for children."},
            {"8. Changes", "We may change this policy; the shipped version applies."},
        }};
    return page;
}

// The lead says these notes add to the terms and the privacy policy, and some points, such as the
// warranty, appear in both places. Change such a point in terms_page_text() too.
const OperatorPageText& legals_page_text() {
    static const OperatorPageText page = {
        "Legals",
        "These notes add to the terms of use and the privacy policy.",
        {
            {"1. Pseudonymous, not anonymous",
             "Handles and payments can be linked to people by others."},
            {"2. Public chain", "Everything on the chain can be read by anyone, for ever."},
            {"3. Not for criminal use",
             "VelkoNode must not be used for illegal or criminal purposes."},
            {"4. Your responsibility", "You are responsible for what you publish."},
            {"5. Outside parties",
             "Wallets, indexers and networks are run by others; we do not control them."},
            {"6. No warranty", "The program comes without warranty."},
        }};
    return page;
}

}  // namespace vn
