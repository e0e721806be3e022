#pragma once

#include "record/runcomparison.h"

#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

// The earlier runs of one program, chosen from a list, held against each other in the
// comparison picture. The run folders are found, read and drawn off the GUI thread, so a slow
// disk never holds up a running program's steps.
class RunComparisonWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RunComparisonWindow(QWidget *parent = nullptr);
    ~RunComparisonWindow() override;

    // Lists the runs in runsFolder of the program its run folders name program, newest first,
    // and compares the two newest.
    void setProgram(const QString &runsFolder, const QString &program);

    // The run folders listed, newest first.
    QStringList runs() const;
    // The run folders the picture shown holds, in the list's order.
    QStringList compared() const { return m_compared; }
    QImage picture() const { return m_image; }

signals:
    // The list has been filled, or a new picture (or a message in its place) is shown.
    void runsListed();
    void pictureShown();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Outcome
    {
        QStringList folders;
        QVector<RunComparison::Run> runs;
        QStringList errors;
        QImage image;
    };

    void fillList();
    // Compares the runs ticked in the list, or, while a comparison is being made, makes
    // another once it is done.
    void compare();
    void showComparison();
    // Lets the pool's work end: it draws text, which it may not once the application is gone.
    void finishWork();
    static Outcome work(const QStringList &folders, QHash<QString, RunComparison::Run> known,
                        const QSize &size, qreal pixelRatio);

    QListWidget *m_list = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_message = nullptr;
    QString m_program;
    QFutureWatcher<QStringList> m_listing;
    QFutureWatcher<Outcome> m_comparing;
    bool m_again = false;
    // The runs last compared, by folder: a run's files do not change once its report is
    // written.
    QHash<QString, RunComparison::Run> m_read;
    QStringList m_compared;
    QImage m_image;
};
