#pragma once

namespace kv {

struct Context;

// Makes sure the active document is saved, unchanged and of type ".kv" (asking the user
// to save where needed), then runs it through ctx.runs. CodeFileName / CodeFileDir must
// name the document's file. Any run-time error ends the command silently.
void CheckSaveAndRun(Context& ctx);

} // namespace kv
