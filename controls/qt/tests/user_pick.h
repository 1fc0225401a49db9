// Picks an item of a combo box by its text the way a user does with the
// keyboard (each step is a pick, as on a real box), never by its place.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <string>

namespace controls::testing {

inline int FindItem(const QComboBox& box, const std::string& text) {
  for (int i = 0; i < box.count(); ++i)
    if (box.itemText(i).toStdString() == text) return i;
  return -1;
}

// Steps with the arrow keys from the selected item to the one named `text`;
// false when the box has no such item.
inline bool PickByUser(QComboBox& box, const std::string& text) {
  const int target = FindItem(box, text);
  if (target < 0) return false;
  if (box.currentIndex() < 0) QTest::keyClick(&box, Qt::Key_Home);
  while (box.currentIndex() < target) QTest::keyClick(&box, Qt::Key_Down);
  while (box.currentIndex() > target) QTest::keyClick(&box, Qt::Key_Up);
  return box.currentIndex() == target;
}

}  // namespace controls::testing
