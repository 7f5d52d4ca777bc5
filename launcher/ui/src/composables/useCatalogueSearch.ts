// A view's paged catalogue search: the hits so far, a search a short while after the filters change, and only the
// newest search's answer or failure shown.
import { onUnmounted, ref, toValue, watch, type WatchSource } from 'vue'
import type { SearchHit, SearchPage } from '../api/records'
import { notifyFailure } from '../store'

// Typing or changing a filter searches only this long after the last change.
const searchDelayMs = 450

export interface CatalogueSearchOptions {
  // Starts the command for the page at `offset` with the view's filters, or returns null when they make no search
  // (the view has told the player why).
  request: (offset: number) => Promise<SearchPage> | null
  // A change to any of these searches again after the delay, once the view follows them.
  filters: WatchSource[]
}

export function useCatalogueSearch({ request, filters }: CatalogueSearchOptions) {
  const hits = ref<SearchHit[]>([])
  const total = ref(0)
  const searched = ref(false)
  const searching = ref(false)
  const loadingMore = ref(false)

  // Each search takes the next number; an answer or failure of an older one arrives too late to show.
  let requestCounter = 0
  let debounce: ReturnType<typeof setTimeout> | null = null
  let following = false
  // The filters the newest first page was asked with, while its answer is on its way or shown. A change that
  // arrives after the search it made (the key typed just before Enter submitted) is already asked for, and so is an
  // Enter after the delay has sent the same search: neither asks a second time.
  let searchedFilters: unknown[] | null = null

  const filterValues = () => filters.map((source) => toValue(source))
  const searchedAlready = (values: unknown[]) =>
    searchedFilters !== null && values.every((value, index) => Object.is(value, searchedFilters![index]))

  async function search(more = false): Promise<void> {
    const answer = request(more ? hits.value.length : 0)
    if (answer === null) return
    const token = ++requestCounter
    if (more) {
      loadingMore.value = true
    } else {
      searchedFilters = filterValues()
      searching.value = true
    }
    try {
      const page = await answer
      if (token !== requestCounter) return
      hits.value = more ? [...hits.value, ...page.hits] : page.hits
      total.value = page.total
      searched.value = true
    } catch (failure) {
      if (token !== requestCounter) return
      notifyFailure(failure)
      // Its hits never came: Enter asks again.
      if (!more) searchedFilters = null
    } finally {
      if (token === requestCounter) {
        searching.value = false
        loadingMore.value = false
      }
    }
  }

  function cancelDebounce(): void {
    if (debounce !== null) clearTimeout(debounce)
    debounce = null
  }

  function searchNow(): void {
    cancelDebounce()
    if (!searchedAlready(filterValues())) void search()
  }

  // From now on a change to the filters searches again; before, the view is still putting its first filters in place.
  function followFilters(): void {
    following = true
  }

  // What is searched has changed under the filters (another instance or content kind): the hits shown and any
  // answer on its way no longer apply, and a view that follows its filters searches again at once.
  function restart(): void {
    requestCounter += 1
    searchedFilters = null
    hits.value = []
    total.value = 0
    searched.value = false
    searching.value = false
    loadingMore.value = false
    if (following) searchNow()
  }

  watch(filters, (values) => {
    if (!following) return
    cancelDebounce()
    if (searchedAlready(values)) return
    debounce = setTimeout(() => {
      debounce = null
      void search()
    }, searchDelayMs)
  })

  onUnmounted(cancelDebounce)

  return { hits, total, searched, searching, loadingMore, search, searchNow, followFilters, restart }
}
