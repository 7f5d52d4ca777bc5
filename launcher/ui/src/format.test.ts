import { describe, expect, it } from 'vitest'
import { formatBytes, formatPlaytime, formatTimestamp } from './format'

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 kB'],
    [1536, '1.5 kB'],
    [10240, '10 kB'],
    [12582912, '12 MB'],
    [2 * 1024 ** 4, '2048 GB'],
    [5 * 1024 ** 4, '5120 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text)
  })
})

describe('formatTimestamp', () => {
  it('turns the first T into a blank and drops the first Z', () => {
    expect(formatTimestamp('2026-01-02T03:04:05Z')).toBe('2026-01-02 03:04:05')
  })
})

describe('formatPlaytime', () => {
  it('uses seconds, then minutes, then hours and minutes', () => {
    expect([0, 59, 60, 600, 3599, 3600, 3725].map(formatPlaytime)).toEqual(['0s', '59s', '1m', '10m', '59m', '1h 0m', '1h 2m'])
  })
})
