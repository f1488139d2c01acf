#pragma once

#include <QString>

namespace orvelle {

// Opens a file or folder with the system's default application.
class Desktop {
  public:
    virtual ~Desktop() = default;
    virtual void open_path(const QString& path) = 0;
};

// Through the toolkit with a file URL: never a shell command line.
class SystemDesktop final : public Desktop {
  public:
    void open_path(const QString& path) override;
};

}  // namespace orvelle
