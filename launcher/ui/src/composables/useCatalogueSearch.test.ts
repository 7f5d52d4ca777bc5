import { flushPromises, mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, ref } from 'vue'
import type { SearchPage } from '../api/records'
import { state } from '../store'
import { deferred } from '../testing/fakeHost'
import { sampleSearchHit, sampleSearchPage } from '../testing/records'
import { useCatalogueSearch } from './useCatalogueSearch'

type CatalogueSearch = ReturnType<typeof useCatalogueSearch>

// Each request is held open until the test answers it, so answers can arrive in any order.
function mountSearch() {
  const requests: { offset: number; answer: ReturnType<typeof deferred<SearchPage>> }[] = []
  let search!: CatalogueSearch
  mount(
    defineComponent({
      setup() {
        search = useCatalogueSearch({
          request: (offset) => {
            const answer = deferred<SearchPage>()
            requests.push({ offset, answer })
            return answer.promise
          },
          filters: [ref('')],
        })
        return () => null
      },
    }),
  )
  return { search, requests }
}

const titles = (search: CatalogueSearch) => search.hits.value.map((hit) => hit.title)

describe('useCatalogueSearch', () => {
  it('shows only the newest search: an overtaken answer or failure neither shows nor ends the busy state', async () => {
    const { search, requests } = mountSearch()
    void search.search()
    void search.search()
    void search.search()
    requests[0]!.answer.reject(new Error('the catalogue did not answer'))
    requests[1]!.answer.resolve(sampleSearchPage([sampleSearchHit('older')]))
    await flushPromises()
    expect(state.toasts).toEqual([])
    expect(titles(search)).toEqual([])
    expect(search.searching.value).toBe(true)

    requests[2]!.answer.resolve(sampleSearchPage([sampleSearchHit('newest')], 2))
    await flushPromises()
    expect(titles(search)).toEqual(['newest'])
    expect(search.searching.value).toBe(false)

    // The next page asks from the hits shown and adds to them.
    void search.search(true)
    expect(requests[3]!.offset).toBe(1)
    expect(search.loadingMore.value).toBe(true)
    requests[3]!.answer.resolve(sampleSearchPage([sampleSearchHit('second')], 2))
    await flushPromises()
    expect(titles(search)).toEqual(['newest', 'second'])
    expect(search.loadingMore.value).toBe(false)

    // The newest search's failure is the player's to see; the hits shown stay.
    void search.search()
    requests[4]!.answer.reject(new Error('the catalogue did not answer'))
    await flushPromises()
    expect(state.toasts.map((toast) => [toast.level, toast.message])).toEqual([['error', 'the catalogue did not answer']])
    expect(titles(search)).toEqual(['newest', 'second'])
    expect(search.searching.value).toBe(false)
  })

  it('after a restart, the page that was on its way is dropped', async () => {
    const { search, requests } = mountSearch()
    void search.search()
    void search.search(true)
    search.restart()
    expect(search.searching.value).toBe(false)
    expect(search.loadingMore.value).toBe(false)
    requests[0]!.answer.resolve(sampleSearchPage([sampleSearchHit('old kind')]))
    requests[1]!.answer.resolve(sampleSearchPage([sampleSearchHit('old kind, page 2')]))
    await flushPromises()
    expect(titles(search)).toEqual([])
    expect(search.searched.value).toBe(false)
  })
})
