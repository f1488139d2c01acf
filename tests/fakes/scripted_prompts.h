#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/prompts.h"

namespace orvelle::testing {

// Records every box and prompt, answers from a queue, and fails the running
// test on a box or prompt that the test did not script.
class ScriptedPrompts final : public Prompts {
  public:
    enum class Kind { Info, Warning, Error, YesNo, Real, Text, OpenFile, OpenFiles, SaveFile };

    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QWidget* parent;
    };

    struct Answer {
        enum class Type { YesNo, Real, Text, Cancel } type = Type::Cancel;
        bool yes = false;
        double value = 0.0;
        QString text;
        int save_type = -1;                // a save choice: the file type picked (-1: as offered)
        std::optional<bool> save_checked;  // and the check box (nullopt: as offered)
        bool save_offset_given = false;    // the offset field typed into (else as offered)
        QString save_offset;
        bool save_round = false;
    };

    // Boxes of the three message kinds need no answer; they are recorded as
    // long as `allow_messages` is true (the default).
    bool allow_messages = true;

    void answer_yes_no(bool yes) {
        Answer answer;
        answer.type = Answer::Type::YesNo;
        answer.yes = yes;
        answers_.push_back(answer);
    }
    void answer_real(double value) {
        Answer answer;
        answer.type = Answer::Type::Real;
        answer.value = value;
        answers_.push_back(answer);
    }
    void answer_text(const QString& text) {
        Answer answer;
        answer.type = Answer::Type::Text;
        answer.text = text;
        answers_.push_back(answer);
    }
    void answer_file(const QString& path) { answer_text(path); }
    // A chooser of several files: all of them, in order.
    void answer_files(const QStringList& paths) { answer_text(paths.join(QChar('\n'))); }
    // A save chooser with file types: the name, the type picked and the box.
    void answer_save(const QString& path, int type, bool checked) {
        Answer answer;
        answer.type = Answer::Type::Text;
        answer.text = path;
        answer.save_type = type;
        answer.save_checked = checked;
        answers_.push_back(answer);
    }
    // ... with an offset typed into its field and the corners chosen.
    void answer_save_with_offset(const QString& path, int type, const QString& offset,
                                 bool round_corners) {
        Answer answer;
        answer.type = Answer::Type::Text;
        answer.text = path;
        answer.save_type = type;
        answer.save_offset_given = true;
        answer.save_offset = offset;
        answer.save_round = round_corners;
        answers_.push_back(answer);
    }
    void answer_cancel() { answers_.push_back({}); }

    const std::vector<Shown>& shown() const { return shown_; }
    // The last box or prompt, or a test failure when there was none.
    const Shown& last() const;
    // Number of shown boxes of that kind.
    int count(Kind kind) const;
    bool all_answers_used() const { return answers_.empty(); }
    void clear() { shown_.clear(); }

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

    // What the last chooser was given, for tests of folders and filters.
    int last_selected_type = -1;
    QString last_check_text;
    // What the save chooser showed for the answer given: its title and the
    // summary line (empty without one), and the line for the type and tick
    // it offered.
    QString last_save_title;
    QString last_summary;
    QString offered_summary;
    QList<int> last_check_types;
    bool last_checked = false;
    SaveOffset last_offset;
    QString last_start_folder;
    QString last_proposed_name;
    QStringList last_filters;
    QString last_default_extension;
    // Runs as each box or prompt appears, e.g. to look at the windows then.
    std::function<void(const Shown&)> on_show;
    // Range of the last numeric prompt.
    double last_minimum = 0.0;
    double last_maximum = 0.0;
    double last_initial = 0.0;

  private:
    void record(Kind kind, QWidget* parent, const QString& title, const QString& text);
    Answer next_answer(const QString& title);

    std::vector<Shown> shown_;
    std::deque<Answer> answers_;
};

}  // namespace orvelle::testing
