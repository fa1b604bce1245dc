#pragma once

#include <QString>

namespace demo {

// One line on standard error, stamped with the time; safe from any thread. The service
// writes one line per connection or request, never a query, token or password.
void log_line(const QString &text);

} // namespace demo
