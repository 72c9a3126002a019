#pragma once

// Places and sizes of the wizard's frame, in twips (15 to a pixel).
namespace postern::layout {

// The inside of the 7230 x 5600 window: the fixed border and the caption take the rest.
inline constexpr int ClientWidthTw = 7140;
inline constexpr int ClientHeightTw = 5190;

inline constexpr int PageLeftTw = 0;
inline constexpr int PageTopTw = 795;
inline constexpr int PageWidthTw = 7155;
inline constexpr int PageHeightTw = 2895;

// Every page's heading sits at the top of Lab_Step1(0).
inline constexpr int HeadingTopTw = 135;

inline constexpr int BannerTopTw = 3660;
inline constexpr int BannerWidthTw = 7530;
inline constexpr int BannerHeightTw = 1530;

// The place of cmd_Step1, shared by every Next button; each Back sits directly left of its Next.
inline constexpr int NextLeftTw = 6270;
inline constexpr int NextTopTw = 2505;
inline constexpr int NextWidthTw = 810;
inline constexpr int NextHeightTw = 345;

inline constexpr int TextBoxHeightTw = 240;
inline constexpr int OptionSizeTw = 255;

} // namespace postern::layout
