/*
 * Plays the user for code that shows boxes and asks questions. Each call first records its box,
 * then a question takes the next answer from one queue shared by all kinds of prompt, so answers
 * must be scripted in the order the questions come. The choosers and the numeric prompt also keep
 * what they were offered in the `last_` fields for tests to check. A question without an answer
 * left, or a message while messages are not allowed, fails the running test but lets it go on.
 */
#include "fakes/scripted_prompts.h"

#include <gtest/gtest.h>

namespace orvelle::testing {

const ScriptedPrompts::Shown& ScriptedPrompts::last() const {
    // Static so that a reference can be returned even when nothing was shown; the failure is noted
    // and the caller still gets a readable entry.
    static const Shown none{Kind::Info, "<none>", "<none>", nullptr};
    if (shown_.empty()) {
        ADD_FAILURE() << "no box or prompt was shown";
        return none;
    }
    return shown_.back();
}

int ScriptedPrompts::count(Kind kind) const {
    int n = 0;
    for (const Shown& box : shown_) n += box.kind == kind ? 1 : 0;
    return n;
}

void ScriptedPrompts::record(Kind kind, QWidget* parent, const QString& title,
                             const QString& text) {
    shown_.push_back({kind, title, text, parent});
    // Runs after the box is stored and before a question takes its answer, so the callback already
    // finds this box through last().
    if (on_show) on_show(shown_.back());
}

// Removes the answer it returns, so each one serves once. With an empty queue the caller gets a
// default-constructed Answer and has to cope with its type.
ScriptedPrompts::Answer ScriptedPrompts::next_answer(const QString& title) {
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected prompt \"" << title.toStdString() << "\"";
        return {};
    }
    Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ScriptedPrompts::show_info(QWidget* parent, const QString& title, const QString& text) {
    record(Kind::Info, parent, title, text);
    // Checked after recording, so an unexpected box still shows up in last() and count().
    if (!allow_messages)
        ADD_FAILURE() << "unexpected information box \"" << title.toStdString() << "\"";
}

void ScriptedPrompts::show_warning(QWidget* parent, const QString& title, const QString& text) {
    record(Kind::Warning, parent, title, text);
    if (!allow_messages)
        ADD_FAILURE() << "unexpected warning box \"" << title.toStdString() << "\"";
}

void ScriptedPrompts::show_error(QWidget* parent, const QString& title, const QString& text) {
    record(Kind::Error, parent, title, text);
    if (!allow_messages) ADD_FAILURE() << "unexpected error box \"" << title.toStdString() << "\"";
}

bool ScriptedPrompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    record(Kind::YesNo, parent, title, text);
    const Answer answer = next_answer(title);
    // Any other kind, a cancel included, fails the test and counts as No.
    if (answer.type == Answer::Type::YesNo) return answer.yes;
    ADD_FAILURE() << "yes/no question \"" << title.toStdString() << "\" got another kind of answer";
    return false;
}

std::optional<double> ScriptedPrompts::ask_real(QWidget* parent, const QString& title,
                                                const QString& text, double initial, double minimum,
                                                double maximum) {
    record(Kind::Real, parent, title, text);
    last_initial = initial;
    last_minimum = minimum;
    last_maximum = maximum;
    // Like the real prompt, values outside the range are refused and the
    // next scripted answer is taken.
    for (;;) {
        // With a range of 1 to 10 and the answers 50 and 5, the 50 is dropped and 5 returned; both
        // limits are allowed values. The box is recorded once, however many answers it uses up.
        const Answer answer = next_answer(title);
        if (answer.type == Answer::Type::Cancel) return std::nullopt;
        if (answer.type != Answer::Type::Real) {
            ADD_FAILURE() << "numeric prompt \"" << title.toStdString()
                          << "\" got another kind of answer";
            return std::nullopt;
        }
        if (answer.value >= minimum && answer.value <= maximum) return answer.value;
    }
}

std::optional<QString> ScriptedPrompts::ask_text(QWidget* parent, const QString& title,
                                                 const QString& text) {
    record(Kind::Text, parent, title, text);
    const Answer answer = next_answer(title);
    // Any other kind of answer reads as a cancelled prompt, without failing the test here.
    if (answer.type == Answer::Type::Text) return answer.text;
    return std::nullopt;
}

QString ScriptedPrompts::choose_open_file(QWidget* parent, const QString& title,
                                          const QString& start_folder, const QStringList& filters) {
    record(Kind::OpenFile, parent, title, {});
    last_start_folder = start_folder;
    last_filters = filters;
    const Answer answer = next_answer(title);
    // An empty string stands for a cancelled chooser.
    return answer.type == Answer::Type::Text ? answer.text : QString();
}

QStringList ScriptedPrompts::choose_open_files(QWidget* parent, const QString& title,
                                               const QString& start_folder,
                                               const QStringList& filters) {
    record(Kind::OpenFiles, parent, title, {});
    last_start_folder = start_folder;
    last_filters = filters;
    const Answer answer = next_answer(title);
    // Tested before splitting, because splitting an empty text would give a list with one empty
    // path instead of an empty list.
    if (answer.type != Answer::Type::Text || answer.text.isEmpty()) return {};
    // One scripted text carries several paths: "/a.png\n/b.png" selects two files.
    return answer.text.split(QChar('\n'));
}

QString ScriptedPrompts::choose_save_file(QWidget* parent, const QString& title,
                                          const QString& start_folder, const QString& proposed_name,
                                          const QStringList& filters,
                                          const QString& default_extension) {
    record(Kind::SaveFile, parent, title, {});
    last_start_folder = start_folder;
    last_proposed_name = proposed_name;
    last_filters = filters;
    last_default_extension = default_extension;
    const Answer answer = next_answer(title);
    // The scripted path comes back as written; the default extension is recorded but not added to
    // it.
    return answer.type == Answer::Type::Text ? answer.text : QString();
}

std::optional<SaveChoice> ScriptedPrompts::choose_save_file_with_option(
    QWidget* parent, const QString& title, const QString& start_folder,
    const QString& proposed_name, const QStringList& types, int selected_type,
    const QString& check_text, bool checked, const QList<int>& check_types,
    const SaveOffset& offset, const SaveSummary& summary) {
    record(Kind::SaveFile, parent, title, {});
    last_offset = offset;
    last_start_folder = start_folder;
    last_proposed_name = proposed_name;
    last_filters = types;
    // This chooser gets no default extension, so a value left by an earlier choose_save_file is
    // removed.
    last_default_extension.clear();
    last_selected_type = selected_type;
    last_check_text = check_text;
    last_check_types = check_types;
    last_checked = checked;
    // As the real chooser shows them: the tick counts only where it can be set.
    const auto shown_line = [&](int type, bool tick) {
        // The summary's callbacks are optional; without one the line is empty.
        return summary.text ? summary.text(type, tick && check_types.contains(type)) : QString();
    };
    // Keeps the line for the proposed type and tick, while last_summary moves on to the answer's.
    // After a cancel both still hold the proposed line.
    offered_summary = shown_line(selected_type, checked);
    last_save_title = summary.title ? summary.title(selected_type) : title;
    last_summary = offered_summary;
    const Answer answer = next_answer(title);
    if (answer.type != Answer::Type::Text || answer.text.isEmpty()) return std::nullopt;
    // A negative save_type leaves the proposed type selected.
    const int type = answer.save_type >= 0 ? answer.save_type : selected_type;
    // Title and summary are worked out again for the final choice, as an answer may change the
    // type: proposed 0 and answered 2 gives the texts of type 2.
    last_save_title = summary.title ? summary.title(type) : title;
    last_summary = shown_line(type, answer.save_checked.value_or(checked));
    // A type outside offset.types gets an empty offset text even when the answer gives one. For
    // other types the answer's offset wins over the proposed text. The rounding flag follows the
    // answer or the proposal whatever the type, and the tick is returned without the check_types
    // filter used for the summary.
    return SaveChoice{answer.text, type, answer.save_checked.value_or(checked),
                      !offset.types.contains(type) ? QString()
                      : answer.save_offset_given   ? answer.save_offset
                                                   : offset.text,
                      answer.save_offset_given ? answer.save_round : offset.round_corners};
}

}  // namespace orvelle::testing
