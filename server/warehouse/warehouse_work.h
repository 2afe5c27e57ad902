#pragma once

#include <type_traits>
#include <utility>

namespace harvo::server {

class WarehouseDatabase;

// A call of an operation's body on one request's database, borrowed for the
// call it is passed to: neither copied nor allocated. An engine may run it
// more than once, each time in a fresh transaction.
class WarehouseWork final {
public:
    template <typename Body>
    requires(!std::is_same_v<std::remove_cvref_t<Body>, WarehouseWork>)
        WarehouseWork(Body&& body) // NOLINT(google-explicit-constructor)
        : m_body(const_cast<void*>(static_cast<const void*>(&body))),
          m_call([](void* object, WarehouseDatabase& db) {
              (*static_cast<std::remove_reference_t<Body>*>(object))(db);
          }) {}

    void operator()(WarehouseDatabase& db) const { m_call(m_body, db); }

private:
    void* m_body;
    void (*m_call)(void*, WarehouseDatabase&);
};

} // namespace harvo::server
