#pragma once

#include <QString>

namespace orvelle {

// Opens a file or folder with the system's default application; false when
// the system could not open it, so the caller can say so.
class Desktop {
  public:
    virtual ~Desktop() = default;
    virtual bool open_path(const QString& path) = 0;
};

// Through the toolkit with a file URL: never a shell command line.
class SystemDesktop final : public Desktop {
  public:
    bool open_path(const QString& path) override;
};

}  // namespace orvelle
