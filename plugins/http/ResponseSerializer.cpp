/*
 * Picks the body converter by exact, case-sensitive match, so "JSON" in capitals gets the binary
 * one.
 */
#include "ResponseSerializer.h"

#include "BinaryResponseSerializer.h"
#include "TextResponseSerializer.h"

namespace pallad {

std::unique_ptr<ResponseSerializer> responseSerializerForType(std::string_view responseType) {
    if (responseType == "text" || responseType == "json") return TextResponseSerializer::serializer();
    return BinaryResponseSerializer::serializer();
}

}  // namespace pallad
