#pragma once

// Registers the resource bundle (":/tamk/icons", ":/tamk/images") with Qt. Safe to call
// more than once: the bundle is registered once for the whole process.
void register_resources();
