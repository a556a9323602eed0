// A main window whose tests speak of titles by name and read the outline back as text.
#ifndef VELTRANE_TESTS_APP_MAIN_FORM_OUTLINE_FIXTURE_H_
#define VELTRANE_TESTS_APP_MAIN_FORM_OUTLINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <QLatin1Char>
#include <QModelIndex>
#include <QString>
#include <QStringList>

#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {

class MainFormOutlineFixture : public MainFormTest {
 protected:
  TitleModel& Model() const { return *form->Session().Model(); }
  QString Name(const QModelIndex& index) const { return Model().data(index).toString(); }

  // The outline as "A[A1 A2] B": titles in order, children in brackets.
  QString Shape(const QModelIndex& parent = {}) const {
    QStringList parts;
    for (int row = 0; row < Model().rowCount(parent); ++row) {
      const QModelIndex title = Model().index(row, 0, parent);
      QString part = Name(title);
      if (Model().rowCount(title) > 0) part += QLatin1Char('[') + Shape(title) + QLatin1Char(']');
      parts << part;
    }
    return parts.join(QLatin1Char(' '));
  }
  // The first title with this name (UTF-8) in outline order.
  QModelIndex Find(const char* name) const {
    const Outline& outline = form->Session().Store().GetOutline();
    for (Outline::Node* node = outline.First(); node != nullptr; node = outline.Next(node)) {
      const QModelIndex index = Model().IndexOf(node);
      if (Name(index) == QString::fromUtf8(name)) return index;
    }
    ADD_FAILURE() << "no title " << name;
    return {};
  }
  void Select(const char* name) { OutlineOf(*form)->SelectTitle(Find(name)); }
  QString Selected() const { return Name(OutlineOf(*form)->CurrentTitle()); }
};

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_APP_MAIN_FORM_OUTLINE_FIXTURE_H_
