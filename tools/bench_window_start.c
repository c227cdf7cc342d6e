/* SDL's own part of a window's start, for tools/bench-process.sh: what pavo's
 * window asks of SDL before its first frame shows, and nothing else. Starts
 * SDL's video, opens a 1280 x 800 window with a renderer and a streaming
 * texture of 640 x 400 pixels, draws one frame into it and ends.
 *   bench_window_start */
#include <SDL.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { kWidth = 640, kHeight = 400, kScale = 2 };

int main(void) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "bench_window_start: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth * kScale, kHeight * kScale, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window != NULL ? SDL_CreateRenderer(window, -1, 0) : NULL;
  SDL_Texture* texture = renderer != NULL
                             ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                             : NULL;
  uint32_t* pixels = calloc((size_t)kWidth * kHeight, sizeof *pixels);
  if (texture == NULL || pixels == NULL) {
    fprintf(stderr, "bench_window_start: %s\n", SDL_GetError());
    return 1;
  }
  for (int i = 0; i < kWidth * kHeight; ++i)
    pixels[i] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
  SDL_UpdateTexture(texture, NULL, pixels, kWidth * (int)sizeof *pixels);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, NULL, NULL);
  SDL_RenderPresent(renderer);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  free(pixels);
  return 0;
}
