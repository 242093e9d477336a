// The host handed to the UI program's entry point (qel_ui_module.h): the
// entry-point arguments and the two ways back into the view. Main thread
// only, like the UI program's calls into it.
#pragma once

#include "qel_embed.h"
#include "qel_ui_module.h"

namespace qel::embed {

// A host for `view` with a copy of `arguments`. It is never freed: the UI
// program may keep the pointer for the whole run, even past the view, whose
// later calls are then ignored.
const QelUiHost* ui_host_new(QelEmbedView* view, const char* const* arguments);

} // namespace qel::embed
