// mtools and dosfstools run from the tests as the program runs them: by
// argument vector, in a fixed environment. Their figures are the reference
// for the image tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/fat_image.h"
#include "media/image_file.h"
#include "os/child_process.h"

namespace testing_support {

struct ToolRun {
    bool is_ok; // exited with status 0
    std::string output;
};

inline ToolRun run_tool(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const char* const envp[] = {"LC_ALL=C.UTF-8", "MTOOLSRC=/dev/null", "PATH=/usr/bin:/bin", nullptr};
    static char output[1 << 22]; // a whole 2.88M diskette's file
    const os::ChildResult r =
        os::run_child(argv.data(), envp, output, sizeof output, 60000);
    return {r.status == os::ChildResult::exited && r.exit_code == 0 && !r.is_truncated,
            std::string(output, r.output_bytes)};
}

// The free bytes that mdir reports for the image's root ("1 457 664 bytes
// free"); -1 when it cannot be read.
inline std::int64_t mdir_free_bytes(const std::string& image)
{
    const ToolRun run = run_tool({"mdir", "-i", image, "::"});
    const std::size_t at = run.output.rfind(" bytes free");
    if (!run.is_ok || at == std::string::npos)
        return -1;
    std::size_t start = run.output.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    std::int64_t value = 0;
    for (std::size_t i = start; i < at; ++i) {
        if (run.output[i] >= '0' && run.output[i] <= '9')
            value = value * 10 + (run.output[i] - '0');
    }
    return value;
}

// The names in the image's root, as mdir -b lists them ("::/NAME" a line);
// *is_ok false when mdir failed.
inline std::vector<std::string> mdir_root_names(const std::string& image, bool* is_ok = nullptr)
{
    const ToolRun run = run_tool({"mdir", "-b", "-i", image, "::"});
    if (is_ok != nullptr)
        *is_ok = run.is_ok;
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < run.output.size()) {
        const std::size_t end = run.output.find('\n', at);
        names.push_back(run.output.substr(at + 3, end - at - 3));
        at = end == std::string::npos ? run.output.size() : end + 1;
    }
    return names;
}

// `name` as an mtools pattern that only it matches: mtools' own wildcards
// take "[[]" for a '['.
inline std::string mtools_pattern(const std::string& name)
{
    std::string pattern;
    for (char c : name)
        pattern += c == '[' ? std::string("[[]") : std::string(1, c);
    return pattern;
}

// The bytes of the root's file `name`, copied out with mcopy; "<missing>"
// (and *is_ok false) when it cannot be.
inline std::string image_file(const std::string& image, const std::string& name, bool* is_ok = nullptr)
{
    const ToolRun run = run_tool({"mcopy", "-i", image, "::/" + mtools_pattern(name), "-"});
    if (is_ok != nullptr)
        *is_ok = run.is_ok;
    return run.is_ok ? run.output : "<missing>";
}

// A blank image of the standard `format` ("160K", "1.44M") at `path`;
// false with the reason in *message when it cannot be made.
inline bool make_standard_image(const std::string& path, const char* format, std::string* message = nullptr,
                                const char* label = nullptr)
{
    media::DisketteGeometry geometry{};
    char text[256] = "";
    bool is_made = false;
    if (!media::standard_geometry(format, &geometry))
        std::snprintf(text, sizeof text, "no standard format %s", format);
    else
        is_made = media::make_image(path.c_str(), geometry, label, text, sizeof text);
    if (message != nullptr)
        *message = text;
    return is_made;
}

// A fresh image at `path` of mformat's format `format_k` ("160", "1440"),
// with the volume serial `serial` ("1A2B3C4D").
inline bool make_serial_image(const std::string& path, const std::string& format_k, const std::string& serial)
{
    return run_tool({"mformat", "-C", "-i", path, "-N", serial, "-f", format_k, "::"}).is_ok;
}

// A blank 160K image at `path`, made by mformat alone.
inline bool make_160k_image(const std::string& path)
{
    return run_tool({"mformat", "-C", "-i", path, "-t", "40", "-h", "1", "-s", "8", "::"}).is_ok;
}

// The host file `host` copied into the image's root as `name`.
inline bool put_in_image(const std::string& image, const std::string& host, const std::string& name)
{
    return run_tool({"mcopy", "-i", image, host, "::/" + name}).is_ok;
}

// A number that minfo prints after `label` ("cluster size: 2 sectors"); -1
// when it is not there.
inline std::int64_t minfo_figure(const std::string& image, const std::string& label)
{
    const ToolRun run = run_tool({"minfo", "-i", image, "::"});
    const std::size_t at = run.output.find(label + ": ");
    if (!run.is_ok || at == std::string::npos)
        return -1;
    return std::stoll(run.output.substr(at + label.size() + 2));
}

// fsck.fat -n: true when it finds the image clean (and changes nothing).
inline bool fsck_clean(const std::string& image, std::string* report = nullptr)
{
    const ToolRun run = run_tool({"/sbin/fsck.fat", "-n", image});
    if (report != nullptr)
        *report = run.output;
    return run.is_ok;
}

} // namespace testing_support
