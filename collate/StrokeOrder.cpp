/*
 * Orders GB18030 names by ICU's Chinese stroke collation and returns a permutation of their
 * indexes. For example, names {B, A}, where A collates first, give {1, 0}. Throws `runtime_error`
 * when the collator cannot be made.
 */
#include "StrokeOrder.h"

#include "Charset.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

std::vector<int> strokeOrder(const std::vector<std::string>& names)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale("zh@collation=stroke"), status));
    if (U_FAILURE(status) || !collator)
        throw std::runtime_error("ICU has no stroke collation for Chinese");
    std::vector<icu::UnicodeString> texts;
    texts.reserve(names.size());
    for (const std::string& name : names)
        texts.push_back(icu::UnicodeString::fromUTF8(gb18030ToUtf8(name)));
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // `stable_sort` keeps names that collate equal in their given order. Each comparison's own
    // error code is left unread.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        UErrorCode compared = U_ZERO_ERROR;
        return collator->compare(texts[static_cast<std::size_t>(a)],
                                 texts[static_cast<std::size_t>(b)], compared) == UCOL_LESS;
    });
    return order;
}
