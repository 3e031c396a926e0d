#pragma once
// Remainders that are always in [0, m) for a positive m.
namespace Zentro::Zentlib {

class MathExtensions {
  public:
    // Fails with a division error when m is 0.
    static int Mod(int val, int m);
    static float Mod(float val, int m);
};

}  // namespace Zentro::Zentlib
