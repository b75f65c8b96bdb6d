// The scripted console installed at once, for tests that only need keys in
// and output out.
#pragma once

#include <string>
#include <utility>

#include "tests/support/scripted_console.h"

namespace testing_support {

class FakeConsole : public ScriptedConsole {
public:
    explicit FakeConsole(std::string script = "")
    {
        keys = std::move(script);
        install();
    }
};

} // namespace testing_support
