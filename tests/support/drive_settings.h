// The drive settings the program reads from the environment: cleared for
// a test, so that the caller's own settings cannot change its outcome, and
// put back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

inline const char* const kDriveSettings[] = {"ZEB_DRIVE_A", "ZEB_DRIVE_B", "ZEB_FORMAT_A", "ZEB_FORMAT_B",
                                             "ZEB_FIRST_NUMBER", "ZEB_NAMES_A", "ZEB_NAMES_B", "ZEB_LABEL_A",
                                             "ZEB_LABEL_B"};

inline void clear_drive_settings()
{
    for (const char* name : kDriveSettings)
        unsetenv(name);
}

// Keeps the settings' values and clears them; puts the kept values back
// (unsetting those that were not set) when it goes.
class SavedDriveSettings {
public:
    SavedDriveSettings()
    {
        for (const char* name : kDriveSettings) {
            const char* value = std::getenv(name);
            values_.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
        }
        clear_drive_settings();
    }
    ~SavedDriveSettings()
    {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i])
                setenv(kDriveSettings[i], values_[i]->c_str(), 1);
            else
                unsetenv(kDriveSettings[i]);
        }
    }
    SavedDriveSettings(const SavedDriveSettings&) = delete;
    SavedDriveSettings& operator=(const SavedDriveSettings&) = delete;

private:
    std::vector<std::optional<std::string>> values_;
};

} // namespace testing_support
