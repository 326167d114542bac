// Parsed<T>: the outcome of reading some text: either the value it stands for, or a message
// that tells the user why the text was refused. It is the project's Result<T>
// (platform/status.h) under the name the readers of kvdb's text formats (request scripts, dumps,
// schedule files) use, so that a caller can put the message in front of the user with the line
// it came from.
#pragma once

#include "platform/status.h"

namespace kv::formats {

template <class T>
using Parsed = platform::Result<T>;

}  // namespace kv::formats
