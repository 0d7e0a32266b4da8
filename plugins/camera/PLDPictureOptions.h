#pragma once

#include <string>

#include "base/Json.h"
#include "core/PLDInvokedUrlCommand.h"
#include "platform/Camera.h"

namespace pallad {

// How a picture is taken and answered, from the arguments of one
// takePicture call; a missing or null argument takes its default.
struct PLDPictureOptions {
    enum Destination : unsigned { DataURL = 0, FileURI = 1, NativeURI = 2 };
    enum Encoding : unsigned { JPEG = 0, PNG = 1 };
    enum Media : unsigned { Pictures = 0, Videos = 1, AllMedia = 2 };

    double quality = 50;  // 0 to 100
    unsigned destinationType = FileURI;
    platform::MediaSource sourceType = platform::MediaSource::Camera;
    double targetWidth = 0;  // both 0: no scaling
    double targetHeight = 0;
    unsigned encodingType = JPEG;
    unsigned mediaType = Pictures;
    bool allowsEditing = false;
    bool correctOrientation = false;
    bool saveToPhotoAlbum = false;
    Json popoverOptions;  // null when absent
    unsigned cameraDirection = 0;  // 0 rear, 1 front
    bool usesGeolocation = false;  // from the "CameraUsesGeolocation" preference
    bool cropToSize = false;

    // Arguments 0 to 11; an unknown source number is kept as it is and is
    // then never available.
    static PLDPictureOptions fromCommand(const PLDInvokedUrlCommand& command);

    bool scales() const { return targetWidth > 0 && targetHeight > 0; }
    bool answersDataURL() const { return destinationType == DataURL; }
    // A camera picture that waits for the location and carries it.
    bool geotags() const { return usesGeolocation && sourceType == platform::MediaSource::Camera; }
    // JPEG quality in percent: full (100) for a picture that is not changed
    // and either asked at 100 or not from the camera; else `quality`.
    int jpegQuality() const;
    const char* mimeType() const { return encodingType == PNG ? "image/png" : "image/jpeg"; }
    const char* fileExtension() const { return encodingType == PNG ? "png" : "jpg"; }
    platform::MediaRequest mediaRequest() const;
};

}  // namespace pallad
