#pragma once

#include <string>
#include <vector>

// The order of names as Chinese name lists are printed (姓氏笔画): by the stroke count of their
// characters, through ICU's stroke collation (zh@collation=stroke). Within one stroke count ICU
// orders by radical, not by the first stroke's kind (横竖撇点折); names that collate equal keep
// their given order.

// Names are GB18030. Answers the indexes of the names, first to last.
std::vector<int> strokeOrder(const std::vector<std::string>& names);
