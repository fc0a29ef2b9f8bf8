#pragma once
// The slot behind each replaceable platform service (shell, process start, ...):
// it hands out the real object unless a test installed a replacement. The caller
// of replace() keeps ownership of its object and keeps it alive while installed.
// Not thread-safe: replacements are installed before the service is used.
namespace Platform {

template <class Service>
class ServiceSeam {
public:
    explicit ServiceSeam(Service& real) : m_real(real) {}
    ServiceSeam(const ServiceSeam&) = delete;
    ServiceSeam& operator=(const ServiceSeam&) = delete;

    Service& get() const { return m_replacement ? *m_replacement : m_real; }

    // Installs `replacement` (null restores the real object); returns the previous
    // replacement (null when the real object was in use).
    Service* replace(Service* replacement) {
        Service* previous = m_replacement;
        m_replacement = replacement;
        return previous;
    }

private:
    Service& m_real;
    Service* m_replacement = nullptr;
};

}  // namespace Platform
