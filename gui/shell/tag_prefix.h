// The test the tag handlers and the renderer share: does a line begin with one of some prefixes.
#pragma once

#include <QString>

#include <initializer_list>

namespace vn {

inline bool begins_with_any(const QString& line, std::initializer_list<const char*> tags) {
    for (const char* tag : tags) {
        if (line.startsWith(QLatin1String(tag)))
            return true;
    }
    return false;
}

}  // namespace vn
