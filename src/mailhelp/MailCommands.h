#pragma once

namespace kv {

struct Context;

// The two e-mail services are withdrawn; each command only tells the user so.

// "eMail file for &Batch Run": nothing unless "email.txt" is in the program folder.
void mnuKV_eMail_Click(Context& ctx);

// "&E-mail Support ...".
void mnuHelpEmail_Click(Context& ctx);

} // namespace kv
