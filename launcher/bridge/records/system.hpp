// The machine and its Java runtimes as the front end sees them, and the system cache that keeps them between
// starts ("system-info.json" in the data folder's "cache" folder, written indented). The cache reader refuses
// a record without a required key and skips keys it does not know.
#pragma once

#include <orvane/core/hardware.hpp>
#include <orvane/core/java_detect.hpp>
#include <orvane/core/json_codec.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// Detection fills the records in core; these are their front-end forms.
using HardwareInfo = core::HardwareInfo;
using JavaRuntime = core::JavaRuntime;

// Shares `hardware` and `java` with SystemCache. The version, data folder, schema version and
// recommended memory have no place in the cache, so they must be worked out again even when the
// cache supplies the rest.
struct SystemInfo {
    std::string app_version;
    std::string data_dir;
    std::uint32_t schema_version = 0;
    HardwareInfo hardware;
    std::vector<JavaRuntime> java;
    // In megabytes, like the memory fields of HardwareInfo, so the values can be compared without
    // conversion. 0 means that it was never filled in.
    std::uint32_t recommended_memory_mb = 0;
    friend bool operator==(SystemInfo const&, SystemInfo const&) = default;
};

// Keeps detection results and the time they were taken, nothing more. A member added here as a
// required key makes caches already on disk unreadable, so the caller must be ready to detect
// again.
struct SystemCache {
    HardwareInfo hardware;
    std::vector<JavaRuntime> java;
    // Stored as text and not parsed here; code that judges the cache's age has to parse it and
    // cope with text that is no valid time.
    std::string detected_at;
    friend bool operator==(SystemCache const&, SystemCache const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::HardwareInfo> : RecordCodec<launcher::HardwareInfo> {
    static constexpr std::string_view name = "HardwareInfo";
    // Shared by the page and the cache file, so a renamed key alters both. `availableMemoryMb`
    // changes from moment to moment: read from the cache, it is as old as `detectedAt`, while the
    // total seldom changes. `gpu` is optional, so a machine where none was found still gives a
    // readable record.
    static constexpr auto fields = std::tuple {
        required("os", &launcher::HardwareInfo::os),
        required("osVersion", &launcher::HardwareInfo::os_version),
        required("arch", &launcher::HardwareInfo::arch),
        required("cpuBrand", &launcher::HardwareInfo::cpu_brand),
        required("physicalCores", &launcher::HardwareInfo::physical_cores),
        required("logicalCores", &launcher::HardwareInfo::logical_cores),
        required("totalMemoryMb", &launcher::HardwareInfo::total_memory_mb),
        required("availableMemoryMb", &launcher::HardwareInfo::available_memory_mb),
        optional("gpu", &launcher::HardwareInfo::gpu),
    };
};

template <>
struct Codec<launcher::JavaRuntime> : RecordCodec<launcher::JavaRuntime> {
    static constexpr std::string_view name = "JavaRuntime";
    // All six keys are required, so a cached runtime without, say, `vendor` is refused and not
    // loaded with an empty one.
    static constexpr auto fields = std::tuple {
        required("path", &launcher::JavaRuntime::path),
        required("version", &launcher::JavaRuntime::version),
        required("major", &launcher::JavaRuntime::major),
        required("vendor", &launcher::JavaRuntime::vendor),
        required("arch", &launcher::JavaRuntime::arch),
        required("source", &launcher::JavaRuntime::source),
    };
};

template <>
struct Codec<launcher::SystemInfo> : RecordCodec<launcher::SystemInfo> {
    static constexpr std::string_view name = "SystemInfo";
    // `hardware` and `java` nest through the two codecs above, giving the page the same shapes
    // that the cache file holds.
    static constexpr auto fields = std::tuple {
        required("appVersion", &launcher::SystemInfo::app_version),
        required("dataDir", &launcher::SystemInfo::data_dir),
        required("schemaVersion", &launcher::SystemInfo::schema_version),
        required("hardware", &launcher::SystemInfo::hardware),
        required("java", &launcher::SystemInfo::java),
        required("recommendedMemoryMb", &launcher::SystemInfo::recommended_memory_mb),
    };
};

template <>
struct Codec<launcher::SystemCache> : RecordCodec<launcher::SystemCache> {
    static constexpr std::string_view name = "SystemCache";
    // An empty `java` list is valid and means that no runtime was found. A missing `java` key is
    // an error, so the two cases stay distinct.
    static constexpr auto fields = std::tuple {
        required("hardware", &launcher::SystemCache::hardware),
        required("java", &launcher::SystemCache::java),
        required("detectedAt", &launcher::SystemCache::detected_at),
    };
};

} // namespace orvane::json
