/*
 * Hands each prompt, with its arguments unchanged, to another Prompts object and returns that
 * object's answer as it came. A subclass can override one call, note or change something, and
 * still call the version here to reach the wrapped object. The wrapper keeps no record and no
 * answers of its own, so whatever a test scripts or checks stays with the wrapped object.
 */
#pragma once

#include "platform/prompts.h"

namespace orvelle {

// Prompts that pass every call on to `inner`; a test double overrides only
// the calls it watches or answers differently.
class ForwardingPrompts : public Prompts {
  public:
    // Only a reference is kept, so `inner` has to outlive this object.
    explicit ForwardingPrompts(Prompts& inner) : inner_(inner) {}

    void show_info(QWidget* p, const QString& t, const QString& x) override {
        inner_.show_info(p, t, x);
    }
    void show_warning(QWidget* p, const QString& t, const QString& x) override {
        inner_.show_warning(p, t, x);
    }
    void show_error(QWidget* p, const QString& t, const QString& x) override {
        inner_.show_error(p, t, x);
    }
    bool ask_yes_no(QWidget* p, const QString& t, const QString& x) override {
        return inner_.ask_yes_no(p, t, x);
    }
    // An empty optional passes through unchanged, so a caller sees the same outcome as from
    // `inner` directly.
    std::optional<double> ask_real(QWidget* p, const QString& t, const QString& x, double i,
                                   double lo, double hi) override {
        return inner_.ask_real(p, t, x, i, lo, hi);
    }
    std::optional<QString> ask_text(QWidget* p, const QString& t, const QString& x) override {
        return inner_.ask_text(p, t, x);
    }
    QString choose_open_file(QWidget* p, const QString& t, const QString& s,
                             const QStringList& f) override {
        return inner_.choose_open_file(p, t, s, f);
    }
    QStringList choose_open_files(QWidget* p, const QString& t, const QString& s,
                                  const QStringList& f) override {
        return inner_.choose_open_files(p, t, s, f);
    }
    QString choose_save_file(QWidget* p, const QString& t, const QString& s, const QString& n,
                             const QStringList& f, const QString& e) override {
        return inner_.choose_save_file(p, t, s, n, f, e);
    }
    // The callbacks inside `m` are not called here; whether and when they run is up to `inner`.
    std::optional<SaveChoice> choose_save_file_with_option(QWidget* p, const QString& t,
                                                           const QString& s, const QString& n,
                                                           const QStringList& f, int i,
                                                           const QString& c, bool b,
                                                           const QList<int>& k, const SaveOffset& o,
                                                           const SaveSummary& m) override {
        return inner_.choose_save_file_with_option(p, t, s, n, f, i, c, b, k, o, m);
    }

  private:
    // Not owned. Being a reference, it can't be pointed at other prompts later.
    Prompts& inner_;
};

}  // namespace orvelle
