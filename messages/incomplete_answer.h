#pragma once

#include <stdexcept>

namespace harvo {

// Thrown by an answer reader for an answer that is not whole: an element or
// attribute the screens need is missing, or a value is not of its type or
// range. Its text names the element, the attribute and the value. Readers
// check the whole answer before they change the document, so nothing of such
// an answer is kept.
class IncompleteAnswer final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace harvo
