// The read-me pages: the style sheet they share (from the current theme's
// colours), the fee list with the program's charges, and the about, terms,
// privacy and legals pages built from the operator's texts.
#pragma once

#include <QList>
#include <QString>

namespace vn {

QString page_css();
QString fee_list_html();
QString about_page_html();
QString terms_page_html();
QString privacy_page_html();
QString legals_page_html();

// The operator's words of one text page: heading, lead, sections, and the
// notice and contact lines (readme_page_texts.cpp).
struct PageSection {
    const char* heading;
    const char* text;
};
struct OperatorPageText {
    const char* heading;
    const char* lead;
    QList<PageSection> sections;
};
const OperatorPageText& about_page_text();
const OperatorPageText& terms_page_text();
const OperatorPageText& privacy_page_text();
const OperatorPageText& legals_page_text();
// The notice line under each page heading and the contact line at the foot.
const char* operator_notice_line();
const char* operator_contact_line();

}  // namespace vn
