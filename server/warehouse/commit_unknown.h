#pragma once

#include <exception>

namespace harvo::server {

// Thrown by a store when the connection broke during a commit and whether the
// commit was made cannot be found out: the request's changes may or may not
// be in the warehouse. Such a request gets no answer (its connection is
// closed), so the device reports that the change may have been made and that
// sending it again is safe; the repeat finds the remembered answer if it was.
class CommitUnknown final : public std::exception {
public:
    const char* what() const noexcept override { return "the outcome of the commit is unknown"; }
};

} // namespace harvo::server
