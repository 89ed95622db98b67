#pragma once

#include <QString>

namespace kv {

struct Context;

// Web pages the program hands to the browser. Stand-ins of our own.
inline const QString TextbookWebPage = QStringLiteral("https://textbook.example.org/parameter-tweaking/");
inline const QString CrowdfundingWebPage = QStringLiteral("https://fund.example.org/calculus-problem-solving/");

// The key help shown before the demo-code search starts, CR LF between its six lines.
QString searchKeyHelp();

// "&Manual ...": the manual in the program folder through the shell's "open".
void mnuHelpManual_Click(Context& ctx);
// "Search Demo &Codes ...": the key help, then the search launcher.
void mnuHelpSearch_Click(Context& ctx);
// "Parameter 'Tweaking' Textbook Website".
void mnuWebLink3_Click(Context& ctx);
// "Support Calculus Problem-Solving": the support dialog frmBuyKV.
void mnuWebLink4_Click(Context& ctx);

} // namespace kv
