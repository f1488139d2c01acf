#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace orvelle {

// What a save chooser with file types and one check box returned.
struct SaveChoice {
    QString path;
    int type = 0;  // position in the list of file types
    bool checked = false;
    QString offset;  // the offset field's text, as typed
    bool round_corners = false;
};

// The offset field of a save chooser, with its corner choice: offered only
// while one of `types` (positions in the list of file types) is picked.
struct SaveOffset {
    QString text;
    bool round_corners = false;
    QList<int> types;
};

// What a save chooser with file types says about the choice being made: its
// title and a line below the check box, both following the type picked and
// the tick, so that a choice kept from the last time is in sight.
struct SaveSummary {
    std::function<QString(int type)> title;               // none: the title given
    std::function<QString(int type, bool checked)> text;  // none: no line
};

// Every message box, input prompt and file chooser of the program goes
// through this seam, so tests can script the answers and record the texts.
class Prompts {
  public:
    virtual ~Prompts() = default;

    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;

    // A real number in [minimum, maximum]; the prompt refuses other input and
    // asks again. nullopt when the user cancels.
    virtual std::optional<double> ask_real(QWidget* parent, const QString& title,
                                           const QString& text, double initial, double minimum,
                                           double maximum) = 0;
    // A line of text; nullopt when the user cancels.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                            const QString& text) = 0;

    // Filters in Qt form, e.g. {"Image files (*.png *.jpg)", "All files (*.*)"}.
    // An empty result means the user cancelled.
    virtual QString choose_open_file(QWidget* parent, const QString& title,
                                     const QString& start_folder, const QStringList& filters) = 0;
    // Several existing files at once; empty when the user cancelled. Prompts
    // without a chooser for several files offer one file.
    virtual QStringList choose_open_files(QWidget* parent, const QString& title,
                                          const QString& start_folder, const QStringList& filters) {
        const QString one = choose_open_file(parent, title, start_folder, filters);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    virtual QString choose_save_file(QWidget* parent, const QString& title,
                                     const QString& start_folder, const QString& proposed_name,
                                     const QStringList& filters,
                                     const QString& default_extension) = 0;
    // A save chooser whose file types (Qt filters, each with one "*.ext"
    // pattern) the user picks from, starting at `selected_type`, with a
    // check box below that can be ticked only while one of `check_types`
    // (positions in `types`) is picked, the offset field below it and the
    // summary line. nullopt when the user cancels or names no file.
    virtual std::optional<SaveChoice> choose_save_file_with_option(
        QWidget* parent, const QString& title, const QString& start_folder,
        const QString& proposed_name, const QStringList& types, int selected_type,
        const QString& check_text, bool checked, const QList<int>& check_types,
        const SaveOffset& offset, const SaveSummary& summary) = 0;
};

// The open choosers' file types for photographs and pictures.
QStringList picture_file_filters();

// Real message boxes, input dialogs and file choosers.
class DialogPrompts final : public Prompts {
  public:
    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    void show_warning(QWidget* parent, const QString& title, const QString& text) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<double> ask_real(QWidget* parent, const QString& title, const QString& text,
                                   double initial, double minimum, double maximum) override;
    std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                    const QString& text) override;
    QString choose_open_file(QWidget* parent, const QString& title, const QString& start_folder,
                             const QStringList& filters) override;
    QStringList choose_open_files(QWidget* parent, const QString& title,
                                  const QString& start_folder, const QStringList& filters) override;
    QString choose_save_file(QWidget* parent, const QString& title, const QString& start_folder,
                             const QString& proposed_name, const QStringList& filters,
                             const QString& default_extension) override;
    std::optional<SaveChoice> choose_save_file_with_option(
        QWidget* parent, const QString& title, const QString& start_folder,
        const QString& proposed_name, const QStringList& types, int selected_type,
        const QString& check_text, bool checked, const QList<int>& check_types,
        const SaveOffset& offset, const SaveSummary& summary) override;
};

}  // namespace orvelle
