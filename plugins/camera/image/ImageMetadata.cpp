#include "ImageMetadata.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include <exiv2/exiv2.hpp>
#include <fmt/format.h>

#include "ImageCodec.h"
#include "base/Log.h"
#include "base/Utf8.h"

namespace pallad::camera {

struct ImageMetadata::Impl {
    Exiv2::ExifData exif;
    // The byte order the metadata was read in, kept when it is written back.
    Exiv2::ByteOrder byteOrder = Exiv2::invalidByteOrder;
    // Which directories the picture came with: one that only the written
    // picture has gets the tags such a directory must carry.
    bool hadIfd0 = false;
    bool hadExifDirectory = false;
};

namespace {

// Once per process, and before any thread reads metadata: exiv2's XMP parser
// must be set up before concurrent use, and exiv2's own log lines would go to
// standard error, where its errors reach callers as results instead.
void prepareExiv2() {
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return Exiv2::XmpParser::initialize();
    }();
    static_cast<void>(ready);
}

// -- Writing tags

void setRationals(Exiv2::ExifData& exif, const char* key, std::vector<Exiv2::URational> rationals) {
    Exiv2::URationalValue value;
    value.value_ = std::move(rationals);
    exif[key].setValue(&value);
}

void setBytes(Exiv2::ExifData& exif, const char* key, std::vector<std::uint8_t> bytes,
              Exiv2::TypeId type = Exiv2::unsignedByte) {
    Exiv2::DataValue value(type);
    value.read(bytes.data(), static_cast<long>(bytes.size()));
    exif[key].setValue(&value);
}

bool hasGroup(const Exiv2::ExifData& exif, const std::string& group) {
    return std::any_of(exif.begin(), exif.end(),
                       [&](const Exiv2::Exifdatum& datum) { return datum.groupName() == group; });
}

bool has(const Exiv2::ExifData& exif, const char* key) { return exif.findKey(Exiv2::ExifKey(key)) != exif.end(); }

// What IFD0 must carry, for one the picture did not come with: 72 dpi, which
// readers take a picture without a resolution to have, and for a JPEG the
// centred chroma samples that its encoder writes.
void completeNewIfd0(Exiv2::ExifData& exif, bool jpeg) {
    if (!has(exif, "Exif.Image.XResolution")) setRationals(exif, "Exif.Image.XResolution", {{72, 1}});
    if (!has(exif, "Exif.Image.YResolution")) setRationals(exif, "Exif.Image.YResolution", {{72, 1}});
    if (!has(exif, "Exif.Image.ResolutionUnit")) exif["Exif.Image.ResolutionUnit"] = std::uint16_t(2);  // inches
    if (jpeg && !has(exif, "Exif.Image.YCbCrPositioning")) exif["Exif.Image.YCbCrPositioning"] = std::uint16_t(1);
}

// What an Exif directory must carry, for one the picture did not come with:
// the version of the tags written (2.32), the YCbCr components of a JPEG, and
// sRGB, since the encoded picture carries no colour profile.
void completeNewExifDirectory(Exiv2::ExifData& exif, bool jpeg) {
    if (!has(exif, "Exif.Photo.ExifVersion")) {
        setBytes(exif, "Exif.Photo.ExifVersion", {'0', '2', '3', '2'}, Exiv2::undefined);
    }
    if (jpeg && !has(exif, "Exif.Photo.ComponentsConfiguration")) {
        setBytes(exif, "Exif.Photo.ComponentsConfiguration", {1, 2, 3, 0}, Exiv2::undefined);
    }
    if (!has(exif, "Exif.Photo.FlashpixVersion")) {
        setBytes(exif, "Exif.Photo.FlashpixVersion", {'0', '1', '0', '0'}, Exiv2::undefined);
    }
    if (!has(exif, "Exif.Photo.ColorSpace")) exif["Exif.Photo.ColorSpace"] = std::uint16_t(1);
}

void eraseGroup(Exiv2::ExifData& exif, const std::string& group) {
    for (auto datum = exif.begin(); datum != exif.end();) {
        datum = datum->groupName() == group ? exif.erase(datum) : std::next(datum);
    }
}

// A non-negative value as a rational with a fixed denominator; nothing when it
// is not finite or does not fit.
std::optional<Exiv2::URational> fixedRational(double value, std::uint32_t denominator) {
    const double numerator = std::round(value * denominator);
    if (!std::isfinite(numerator) || numerator < 0 || numerator > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return Exiv2::URational(static_cast<std::uint32_t>(numerator), denominator);
}

// Degrees, minutes and seconds (to a thousandth) of an angle's absolute value,
// split from whole thousandths of a second so that no part rounds up to 60.
std::vector<Exiv2::URational> sexagesimal(double degrees) {
    const auto thousandths = static_cast<std::uint32_t>(std::llround(std::fabs(degrees) * 3600 * 1000));
    return {{thousandths / 3'600'000, 1}, {thousandths / 60'000 % 60, 1}, {thousandths % 60'000, 1000}};
}

void setCoordinate(Exiv2::ExifData& exif, const char* key, double degrees, double limit, const char* refKey,
                   const char* positive, const char* negative) {
    if (!std::isfinite(degrees) || std::fabs(degrees) > limit) return;
    exif[refKey] = std::string(degrees < 0 ? negative : positive);
    setRationals(exif, key, sexagesimal(degrees));
}

void setAltitude(Exiv2::ExifData& exif, double metres) {
    const auto altitude = fixedRational(std::fabs(metres), 1000);
    if (!altitude) return;
    setBytes(exif, "Exif.GPSInfo.GPSAltitudeRef", {std::uint8_t(metres < 0 ? 1 : 0)});
    setRationals(exif, "Exif.GPSInfo.GPSAltitude", {*altitude});
}

void setTime(Exiv2::ExifData& exif, double timestamp) {
    using namespace std::chrono;
    // From 1970 to the last day of year 9999, the dates a four-digit year holds.
    constexpr double kLastSecond = 253'402'300'799.0;
    if (!(timestamp >= 0 && timestamp <= kLastSecond)) return;
    const auto micros = microseconds(std::llround(timestamp * 1e6));
    const auto day = floor<days>(sys_time<microseconds>(micros));
    const year_month_day date(day);
    const hh_mm_ss time(sys_time<microseconds>(micros) - day);
    const auto secondsMicros = duration_cast<microseconds>(time.seconds() + time.subseconds()).count();
    setRationals(exif, "Exif.GPSInfo.GPSTimeStamp",
                 {{static_cast<std::uint32_t>(time.hours().count()), 1},
                  {static_cast<std::uint32_t>(time.minutes().count()), 1},
                  {static_cast<std::uint32_t>(secondsMicros), 1'000'000}});
    exif["Exif.GPSInfo.GPSDateStamp"] = fmt::format("{:04}:{:02}:{:02}", int(date.year()), unsigned(date.month()),
                                                    unsigned(date.day()));
}

// -- Describing tags

constexpr long kLongestBinaryValue = 64;

std::optional<double> rationalNumber(const Exiv2::Value& value) {
    const auto ratio = [](auto numerator, auto denominator) -> std::optional<double> {
        if (denominator == 0) return std::nullopt;
        return double(numerator) / double(denominator);
    };
    if (const auto* unsignedValue = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        return ratio(unsignedValue->value_.front().first, unsignedValue->value_.front().second);
    }
    if (const auto* signedValue = dynamic_cast<const Exiv2::RationalValue*>(&value)) {
        return ratio(signedValue->value_.front().first, signedValue->value_.front().second);
    }
    return std::nullopt;
}

std::optional<Json> jsonValue(const Exiv2::Exifdatum& datum, const Exiv2::ExifData& exif) {
    switch (datum.typeId()) {
        case Exiv2::asciiString:
            return Json(datum.toString());
        case Exiv2::comment:
            return Json(dynamic_cast<const Exiv2::CommentValue&>(datum.value()).comment());
        case Exiv2::undefined:
            if (datum.size() > kLongestBinaryValue) return std::nullopt;
            return Json(datum.print(&exif));
        default:
            break;
    }
    if (datum.count() != 1) return Json(datum.toString());
    switch (datum.typeId()) {
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
            return Json(static_cast<std::int64_t>(datum.toLong()));
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
            if (const auto number = rationalNumber(datum.value())) return Json(*number);
            return Json(datum.toString());
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble:
            return Json(datum.toFloat());
        default:
            return Json(datum.toString());
    }
}

// The groups of the description by exiv2's group names.
std::optional<const char*> describedGroup(const std::string& exivGroup) {
    if (exivGroup == "Photo") return "{Exif}";
    if (exivGroup == "Image") return "{TIFF}";
    if (exivGroup == "GPSInfo") return "{GPS}";
    return std::nullopt;
}

// Offsets of the sub-directories, which mean nothing once the data is parsed.
bool isDirectoryPointer(const std::string& tag) {
    return tag == "ExifTag" || tag == "GPSTag" || tag == "InteroperabilityTag";
}

}  // namespace

ImageMetadata::ImageMetadata() : impl_(std::make_unique<Impl>()) {}
ImageMetadata::~ImageMetadata() = default;
ImageMetadata::ImageMetadata(const ImageMetadata& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

ImageMetadata& ImageMetadata::operator=(const ImageMetadata& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

std::optional<ImageMetadata> ImageMetadata::read(std::span<const std::uint8_t> bytes) {
    // Bytes of no picture type carry no metadata: nothing to say about them.
    if (!sniffImageType(bytes)) return std::nullopt;
    prepareExiv2();
    try {
        const auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        image->readMetadata();
        if (image->exifData().empty()) return std::nullopt;
        ImageMetadata metadata;
        metadata.impl_->exif = image->exifData();
        metadata.impl_->byteOrder = image->byteOrder();
        // Any EXIF at all lives in an IFD0, even one that holds no more than a pointer.
        metadata.impl_->hadIfd0 = true;
        metadata.impl_->hadExifDirectory = hasGroup(image->exifData(), "Photo");
        return metadata;
    } catch (const std::exception&) {
        log("Can't read image metadata");
        return std::nullopt;
    }
}

int ImageMetadata::orientation() const {
    const auto datum = impl_->exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (datum == impl_->exif.end() || datum->count() == 0) return 1;
    const long value = datum->toLong();
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

void ImageMetadata::describeOutput(PixelSize size, bool upright) {
    auto& exif = impl_->exif;
    if (upright) exif["Exif.Image.Orientation"] = std::uint16_t(1);
    const auto width = static_cast<std::uint32_t>(std::max(size.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(size.height, 0));
    exif["Exif.Photo.PixelXDimension"] = width;
    exif["Exif.Photo.PixelYDimension"] = height;
    const auto setIfPresent = [&](const char* key, std::uint32_t value) {
        if (exif.findKey(Exiv2::ExifKey(key)) != exif.end()) exif[key] = value;
    };
    setIfPresent("Exif.Image.ImageWidth", width);
    setIfPresent("Exif.Image.ImageLength", height);
    Exiv2::ExifThumb(exif).erase();
}

void ImageMetadata::setGps(const GpsFix& fix) {
    auto& exif = impl_->exif;
    eraseGroup(exif, "GPSInfo");
    setCoordinate(exif, "Exif.GPSInfo.GPSLatitude", fix.latitude, 90, "Exif.GPSInfo.GPSLatitudeRef", "N", "S");
    setCoordinate(exif, "Exif.GPSInfo.GPSLongitude", fix.longitude, 180, "Exif.GPSInfo.GPSLongitudeRef", "E", "W");
    if (fix.altitude) setAltitude(exif, *fix.altitude);
    setTime(exif, fix.timestamp);
    // The version of the GPS tags, which the directory must carry.
    if (hasGroup(exif, "GPSInfo")) setBytes(exif, "Exif.GPSInfo.GPSVersionID", {2, 3, 0, 0});
}

bool ImageMetadata::empty() const { return impl_->exif.empty(); }

Json ImageMetadata::describe() const {
    Json described{{"{Exif}", Json::object()}, {"{TIFF}", Json::object()}, {"{GPS}", Json::object()}};
    for (const auto& datum : impl_->exif) {
        const auto group = describedGroup(datum.groupName());
        const std::string tag = datum.tagName();
        if (!group || isDirectoryPointer(tag)) continue;
        auto value = jsonValue(datum, impl_->exif);
        if (!value) continue;
        // Cameras write text in any encoding; the description is JSON.
        if (value->is_string()) *value = toValidUtf8(value->get_ref<const std::string&>());
        described[*group][tag] = std::move(*value);
    }
    for (auto group = described.begin(); group != described.end();) {
        group = group->empty() ? described.erase(group) : std::next(group);
    }
    return described;
}

std::variant<std::vector<std::uint8_t>, std::string> ImageMetadata::writeInto(
    std::span<const std::uint8_t> encoded) const {
    const auto type = sniffImageType(encoded);
    if (!type) return std::string("not a JPEG or PNG picture");
    prepareExiv2();
    try {
        Exiv2::ExifData exif = impl_->exif;
        const bool jpeg = type == ImageType::Jpeg;
        // Any tag makes an IFD0; the source's own directories stay as they came.
        if (!impl_->hadIfd0 && !exif.empty()) completeNewIfd0(exif, jpeg);
        if (!impl_->hadExifDirectory && hasGroup(exif, "Photo")) completeNewExifDirectory(exif, jpeg);
        const auto image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
        // Read first, so that the picture keeps its other metadata (colour profile, comments).
        image->readMetadata();
        image->setExifData(exif);
        if (impl_->byteOrder != Exiv2::invalidByteOrder) image->setByteOrder(impl_->byteOrder);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return std::string("can't read back the written picture");
        const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
        io.close();
        return std::vector<std::uint8_t>(written.pData_, written.pData_ + written.size_);
    } catch (const std::exception& error) {
        return fmt::format("can't write image metadata: {}", error.what());
    }
}

}  // namespace pallad::camera
