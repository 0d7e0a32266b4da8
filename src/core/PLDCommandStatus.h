#pragma once

#include <string>

namespace pallad {

// Only the number travels to the page; the messages are for native use.
enum PLDCommandStatus : unsigned {
    PLDCommandStatus_NO_RESULT = 0,
    PLDCommandStatus_OK = 1,
    PLDCommandStatus_CLASS_NOT_FOUND_EXCEPTION = 2,
    PLDCommandStatus_ILLEGAL_ACCESS_EXCEPTION = 3,
    PLDCommandStatus_INSTANTIATION_EXCEPTION = 4,
    PLDCommandStatus_MALFORMED_URL_EXCEPTION = 5,
    PLDCommandStatus_IO_EXCEPTION = 6,
    PLDCommandStatus_INVALID_ACTION = 7,
    PLDCommandStatus_JSON_EXCEPTION = 8,
    PLDCommandStatus_ERROR = 9,
};

// The status message table, indexed by status: "No result", "OK", ...
// An unknown status has an empty message.
const std::string& org_orrin_pallad_CommandStatusMsgs(PLDCommandStatus status);

}  // namespace pallad
